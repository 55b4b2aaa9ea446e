// A link inside the sandbox that flips between a folder inside the drive and one outside while the
// real ward-devserver serves Browse, "cliimportpk", "cliaddpk" and "NewSrvKey" through it: nothing
// outside may be listed, read or written, whenever the flip happens.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include "E2eFixture.h"
#include "keys/PublicKey.h"
#include "model/UConfig3.h"
#include "model/UUserList.h"
#include "platform/CodePage.h"

using namespace ward;
using namespace ward::devserver::test;
namespace fs = std::filesystem;
using mgmt::RtcCall;
using mgmt::RtcKind;
using mgmt::RtcValue;

namespace {

std::set<std::string> Names(const fs::path& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
  return out;
}

std::string KeyBlobOf(const fs::path& pub) {
  const auto k = keys::ParsePublicKey(ReadFile(pub));
  return k ? k->blob : std::string();
}

class LinkRaceTest : public DevServerTest {};

TEST_F(LinkRaceTest, AFlippingLinkNeverLeadsOutside) {
  const fs::path c = Sandbox() / "C";
  const fs::path outside = tmp.path / "outside";
  fs::create_directories(c / "Users" / "alice");
  fs::create_directories(c / "in");
  fs::create_directories(outside);
  // The same file names on both sides, different keys: only the content tells which side was read.
  for (const auto& [dir, comment] : {std::pair{c / "in", "inside"}, std::pair{outside, "outside"}})
    ASSERT_EQ(RunShell("ssh-keygen -q -t rsa -b 1024 -N '' -C " + std::string(comment) + " -f '" +
                       (tmp.path / (std::string(comment) + "-key")).string() + "' && cp '" +
                       (tmp.path / (std::string(comment) + "-key.pub")).string() + "' '" +
                       (dir / "key.pub").string() + "'")
                  .exitCode,
              0);
  WriteFile(outside / "only-outside.txt", "secret");
  WriteFile(c / "in" / "only-inside.txt", "plain");
  const auto outsideBefore = Names(outside);
  const std::string outsideBlob = KeyBlobOf(outside / "key.pub");
  ASSERT_FALSE(outsideBlob.empty());

  Start();
  auto admin = LoggedInAdmin();
  model::TSSHDConfig conf;
  conf.SetFromXML(admin->funx.GetConf());
  conf.SetServerKeyFile("C:\\flip\\host_key");
  admin->funx.SetConf(conf.AsXML());
  auto commandLine = [&] {
    return std::make_unique<mgmt::ClientModule>(
        mgmt::TransportSettings::ForCommandLine("127.0.0.1", static_cast<uint32_t>(server->Port())));
  };
  auto cliCall = [](mgmt::ClientModule& cli, const std::string& f, std::vector<mgmt::RtcField> rest) {
    RtcCall call(f);
    call.SetByteString("passhash", platform::Utf8ToAnsi(mgmt::MD5Hex(""))).SetWideString("uname", "alice");
    for (auto& r : rest) call.Set(r.name, r.value);
    const RtcValue v = cli.Execute(call);
    return v.Kind() == RtcKind::Record && v.AsRecord().Find("result") &&
           v.AsRecord().Find("result")->AsBoolean();
  };
  auto cli = commandLine();
  ASSERT_TRUE(cliCall(*cli, "cliadduser", {{"hdir", RtcValue::WideString("C:\\Users\\alice")}}));

  // The link is replaced atomically each time, so it always exists and points one way or the other.
  std::atomic<bool> stop{false};
  std::thread flipper([&] {
    const std::string link = (c / "flip").string(), next = (c / ".flip-next").string();
    for (bool in = true; !stop; in = !in) {
      ::unlink(next.c_str());
      if (::symlink(in ? "in" : outside.c_str(), next.c_str()) == 0) ::rename(next.c_str(), link.c_str());
    }
  });

  // Two callers at once: quick calls (Browse, and an import every few) on one side, the key writers,
  // whose generation widens the gap between finding the folder and writing into it, on the other.
  int browseInside = 0, browseOutside = 0, imported = 0;
  std::atomic<int> generated{0}, serverKeys{0};
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  std::thread keyWriter([&] {
    auto keyAdmin = LoggedInAdmin();
    auto keyCli = commandLine();
    for (int i = 0; std::chrono::steady_clock::now() < until; ++i) {
      const std::string n = std::to_string(i);
      if (cliCall(*keyCli, "cliaddpk",
                  {{"pkname", RtcValue::WideString("g" + n)},
                   {"pksaveto", RtcValue::WideString("C:\\flip\\gen" + n + ".pem")},
                   {"pkbits", RtcValue::Integer(1024)},
                   {"pkpass", RtcValue::ByteString({""})}}))
        ++generated;
      RtcCall key("NewSrvKey");
      key.SetInteger("Bits", 0);
      const RtcValue k = keyAdmin->module.Execute(key);
      if (k.Kind() == RtcKind::Integer && k.AsInteger() == 0) ++serverKeys;
    }
  });
  for (int i = 0; std::chrono::steady_clock::now() < until; ++i) {
    RtcCall browse("Browse");
    browse.SetWideString("path", "C:\\flip\\").SetWideString("filt", "*");
    const RtcValue listing = admin->module.Execute(browse);
    if (listing.Kind() == RtcKind::Record) {
      const std::string files = listing.AsRecord().FieldAsWideString("files");
      if (files.find("only-outside") != std::string::npos) ++browseOutside;
      if (files.find("only-inside") != std::string::npos) ++browseInside;
    }
    if (i % 8 == 0 && cliCall(*cli, "cliimportpk",
                              {{"pkname", RtcValue::WideString("k" + std::to_string(i))},
                               {"pkkeyfile", RtcValue::WideString("C:\\flip\\key.pub")}}))
      ++imported;
  }
  keyWriter.join();
  stop = true;
  flipper.join();

  EXPECT_EQ(browseOutside, 0);
  EXPECT_EQ(Names(outside), outsideBefore) << "a file was written outside the sandbox";
  // Every imported key is the inside one.
  model::TSSHUserCfg users;
  users.SetFromXML(admin->funx.GetUsers());
  const int alice = users.Users()->FindUser("alice");
  ASSERT_GE(alice, 0);
  const auto* keys = users.Users()->Items(alice).PubKeys();
  int outsideKeys = 0;
  for (int k = 0; k < keys->Count(); ++k) {
    const auto parsed = keys::ParsePublicKey(keys->Items(k).PubKey()->JoinedText());
    if (parsed && parsed->blob == outsideBlob) ++outsideKeys;
  }
  EXPECT_EQ(outsideKeys, 0);
  // The race was really run: the inside target was reached by each kind of call.
  EXPECT_GT(browseInside, 0);
  EXPECT_GT(imported, 0);
  EXPECT_GT(generated + serverKeys, 0);
  RecordProperty("calls", std::to_string(browseInside) + " inside listings, " + std::to_string(imported) +
                              " imports, " + std::to_string(generated.load()) + " key pairs, " +
                              std::to_string(serverKeys.load()) + " server keys");
}

}  // namespace

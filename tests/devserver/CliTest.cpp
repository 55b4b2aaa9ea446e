// The command-line functions of the real ward-devserver, called as wardctl calls them, and the
// init and reformat commands.
#include "E2eFixture.h"
#include "keys/PublicKey.h"
#include "model/UConfig3.h"
#include "model/UUserList.h"
#include "platform/CodePage.h"

using namespace ward;
using namespace ward::devserver::test;
namespace fs = std::filesystem;
using mgmt::RtcValue;

namespace {

// The marker that cliedituser and clieditvdir read as "keep the stored value"; the tests send it
// as a wide string for text parameters and as a byte string for masks and Booleans.
const std::string kMarker = "(*leave*unchanged*)";

RtcValue W(const std::string& s) {
  return RtcValue::WideString(s);
}
// Byte-string parameters carry code-page bytes, so the UTF-8 text is converted to the ANSI code
// page before it is wrapped.
RtcValue B(const std::string& s) {
  return RtcValue::ByteString(platform::Utf8ToAnsi(s));
}
RtcValue I(int32_t i) {
  return RtcValue::Integer(i);
}
RtcValue Bool(bool b) {
  return RtcValue::Boolean(b);
}

// Left at false and "" when the reply is not a record, so a failed call never reads as a success.
struct Outcome {
  bool result = false;
  std::string resinfo;
};

class CliTest : public DevServerTest {
 protected:
  // The base SetUp has already run init on the data folder; alice's home folder is made inside the
  // sandbox before the server starts, so "C:\Users\alice" maps to an existing folder.
  void SetUp() override {
    DevServerTest::SetUp();
    fs::create_directories(Sandbox() / "C" / "Users" / "alice");
    Restart();
  }
  // Starts the server (again) on the data folder and points the client at it.
  void Restart() {
    // Start stops any running server first, so the module is rebuilt each time to follow the new
    // server's port.
    Start();
    module = std::make_unique<mgmt::ClientModule>(
        mgmt::TransportSettings::ForCommandLine("127.0.0.1", static_cast<uint32_t>(server->Port())));
  }

  // One call as wardctl makes it: "passhash" and "uname" first, then the rest in order.
  RtcValue Raw(const std::string& function, const std::string& user, std::vector<mgmt::RtcField> rest,
               const std::string& password = "") {
    mgmt::RtcCall c(function);
    // The password hash is the MD5 hex of the given password, "" by default, sent as a code-page
    // byte string; the user name goes as a wide string.
    c.Set("passhash", B(mgmt::MD5Hex(password))).Set("uname", W(user));
    for (auto& f : rest) c.Set(f.name, f.value);
    return module->Execute(c);
  }
  Outcome Call(const std::string& function, const std::string& user, std::vector<mgmt::RtcField> rest = {},
               const std::string& password = "") {
    // Anything but a record fails the test, and an exception's text is printed with that failure.
    const RtcValue v = Raw(function, user, std::move(rest), password);
    EXPECT_EQ(v.Kind(), mgmt::RtcKind::Record)
        << (v.Kind() == mgmt::RtcKind::Exception ? v.ExceptionText() : "");
    if (v.Kind() != mgmt::RtcKind::Record) return {};
    // result counts as true only when the field exists and is true; a missing resinfo reads as "".
    return {v.AsRecord().Find("result") && v.AsRecord().Find("result")->AsBoolean(),
            v.AsRecord().FieldAsWideString("resinfo")};
  }
  // Reads users.xml from disk rather than asking the server, so the checks see what was persisted.
  std::unique_ptr<model::TSSHUserCfg> Stored() {
    auto u = std::make_unique<model::TSSHUserCfg>();
    EXPECT_TRUE(u->LoadFromFile(data / "users.xml"));
    return u;
  }
  const model::TSSHUserCollectionItem& User(const std::unique_ptr<model::TSSHUserCfg>& u,
                                            const std::string& name) {
    // FindUser gives a negative index for an unknown name; index 0 is used then, so the failed
    // expectation is reported and the test goes on.
    const int i = u->Users()->FindUser(name);
    EXPECT_GE(i, 0) << name;
    return u->Users()->Items(i < 0 ? 0 : i);
  }
  void AddAlice() {
    // authtypes 22 is 16|4|2, every type the server accepts; the masks are mapped bit by bit as
    // the next test checks.
    ASSERT_TRUE(Call("cliadduser", "alice",
                     {{"hdir", W("C:\\Users\\alice")},
                      {"udesc", W("First")},
                      {"fileperm", B("10110")},
                      {"dirperm", B("1001")},
                      {"upwd", W("pw1")},
                      {"winpasswd", Bool(false)},
                      {"authtypes", I(22)},
                      {"allauth", Bool(true)},
                      {"allowssh", Bool(false)},
                      {"allowsftp", Bool(true)},
                      {"allowfwd", Bool(false)}})
                    .result);
  }

  // Replaced on every Restart.
  std::unique_ptr<mgmt::ClientModule> module;
};

TEST_F(CliTest, AddUserStoresEveryParameterAndMapsTheMasks) {
  AddAlice();
  const auto users = Stored();
  // The lookup uses "ALICE" while the stored name stays "alice": names are found without regard to
  // case but kept as given.
  const auto& u = User(users, "ALICE");
  EXPECT_EQ(u.Username(), "alice");
  EXPECT_EQ(u.HomeDir(), "C:\\Users\\alice");
  EXPECT_EQ(u.Description(), "First");
  EXPECT_TRUE(u.PasswordValid("pw1"));
  EXPECT_EQ(u.AuthTypes(), 22);
  EXPECT_TRUE(u.AuthAll());
  EXPECT_TRUE(u.AllowSFTP());
  EXPECT_FALSE(u.AllowSSH());
  const auto* p = u.Permissions();
  // File mask 10110: get, put, del, mod, ren; folder mask 1001: list, make, del, ren.
  EXPECT_EQ(
      std::vector<bool>({p->canGetFile(), p->canPutFile(), p->canDelFile(), p->canModFile(), p->canRenFile(),
                         p->canListDir(), p->canMakeDir(), p->canDelDir(), p->canRenDir()}),
      std::vector<bool>({true, false, true, true, false, true, false, false, true}));
}

TEST_F(CliTest, RefusalsNameTheReasonAndStoreNothing) {
  AddAlice();
  // Each refused call must leave users.xml byte-identical to this snapshot.
  const std::string before = ReadFile(data / "users.xml");
  const struct {
    const char* function;
    const char* user;
    std::vector<mgmt::RtcField> rest;
    const char* resinfo;
  } cases[] = {
      {"cliadduser", "Alice", {{"hdir", W("C:\\x")}}, "user \"Alice\" already exists"},
      {"cliadduser", "  ", {{"hdir", W("C:\\x")}}, "the user name is empty"},
      {"cliadduser", "carol", {{"hdir", W(" ")}}, "the home folder is empty"},
      {"cliadduser",
       "carol",
       {{"hdir", W("C:\\x")}, {"fileperm", B("1011")}},
       "the file access mask \"1011\" must be five characters 0 or 1"},
      {"cliadduser",
       "carol",
       {{"hdir", W("C:\\x")}, {"dirperm", B("10x1")}},
       "the folder access mask \"10x1\" must be four characters 0 or 1"},
      {"cliadduser",
       "carol",
       {{"hdir", W("C:\\x")}, {"authtypes", I(8)}},
       "the authentication types may only combine 2, 4 and 16"},
      {"cliedituser", "nobody", {}, "no such user: \"nobody\""},
      {"cliedituser", "alice", {{"hdir", W("")}}, "the home folder cannot be empty"},
      {"clideluser", "nobody", {}, "no such user: \"nobody\""},
      {"cliaddvdir", "nobody", {{"vdir", W("v")}, {"adir", W("C:\\v")}}, "no such user: \"nobody\""},
      {"clieditvdir", "alice", {{"vdir", W("nope")}}, "user \"alice\" has no virtual folder \"nope\""},
      {"clidelvdir", "alice", {{"vdir", W("nope")}}, "user \"alice\" has no virtual folder \"nope\""},
      {"clidelpk", "alice", {{"pkname", W("nope")}}, "user \"alice\" has no key named \"nope\""},
      {"cliaddpk",
       "alice",
       {{"pkname", W("k")}, {"pksaveto", W("k.ppk")}, {"pkbits", I(3000)}},
       "the key size must be 1024, 2048 or 4096 bits"},
      {"cliaddpk",
       "alice",
       {{"pkname", W("k")}, {"pksaveto", W("C:\\..\\k.ppk")}, {"pkbits", I(1024)}},
       "Path refused: a \"..\" component is not allowed."},
      {"cliaddpk",
       "alice",
       {{"pkname", W("k")}, {"pksaveto", W("Z:\\k.ppk")}, {"pkbits", I(1024)}},
       "Drive Z: does not exist."},
      {"cliimportpk",
       "alice",
       {{"pkname", W("k")}, {"pkkeyfile", W("C:\\Users\\alice\\missing.pub")}},
       "the key file is unreadable: Path not found: \"C:\\Users\\alice\\missing.pub\"."},
      {"cliimportpk",
       "alice",
       {{"pkname", W("k")}, {"pkkeyfile", W("/etc/passwd")}},
       "the key file is unreadable: Path refused: UNC, device and drive-less paths are not served."},
  };
  // No case stores anything, so each one runs against the same single-user state.
  for (const auto& c : cases) {
    const Outcome o = Call(c.function, c.user, c.rest);
    EXPECT_FALSE(o.result) << c.function << " " << c.user;
    EXPECT_EQ(o.resinfo, c.resinfo) << c.function << " " << c.user;
  }
  // A wrong administrator password is refused before anything else.
  const Outcome wrong = Call("clideluser", "alice", {}, "not-the-password");
  EXPECT_FALSE(wrong.result);
  EXPECT_EQ(wrong.resinfo, "wrong administrator password");
  EXPECT_EQ(ReadFile(data / "users.xml"), before);

  // Malformed calls get an exception: a missing user name, a Boolean of the wrong kind.
  mgmt::RtcCall noUser("clideluser");
  // Built by hand so that "uname" is never set.
  noUser.SetByteString("passhash", {mgmt::MD5Hex("")});
  EXPECT_EQ(module->Execute(noUser).ExceptionText(), "Parameter \"uname\" of \"clideluser\" is missing.");
  // Edit accepts a Boolean or the byte-string marker for allowssh; an Integer is a malformed call
  // and gets an exception, not a refusal.
  EXPECT_EQ(Raw("cliedituser", "alice", {{"allowssh", I(1)}}).ExceptionText(),
            "Parameter \"allowssh\" of \"cliedituser\" must be a Boolean.");
  EXPECT_EQ(ReadFile(data / "users.xml"), before);
}

// A text users.xml cannot carry would make the file unreadable and lose every account: each is refused
// where it enters, nothing changes, and the server starts again on its data folder.
TEST_F(CliTest, TextsTheUserDatabaseCannotCarryAreRefused) {
  using namespace std::string_literals;
  AddAlice();
  // A virtual folder "pub" must exist so the clieditvdir case reaches the text check instead of
  // failing on a missing folder.
  ASSERT_TRUE(Call("cliaddvdir", "alice", {{"vdir", W("pub")}, {"adir", W("D:\\pub")}}).result);
  const std::string before = ReadFile(data / "users.xml");
  const struct {
    const char* function;
    // A std::string rather than const char*, so user names with an embedded NUL (the ""s literals)
    // keep their full length.
    std::string user;
    std::vector<mgmt::RtcField> rest;
    const char* resinfo;
  } cases[] = {
      {"cliadduser",
       "carol",
       {{"hdir", W("C:\\x")}, {"udesc", W("a\0b"s)}},
       "the description holds the character U+0000, which cannot be stored"},
      {"cliadduser",
       "carol",
       {{"hdir", W("C:\\x\0y"s)}},
       "the home folder holds the character U+0000, which cannot be stored"},
      {"cliadduser",
       "carol",
       {{"hdir", W("C:\\\xEF\xBF\xBE")}},
       "the home folder holds the character U+FFFE, which cannot be stored"},
      {"cliadduser", "ca\0rol"s, {{"hdir", W("C:\\x")}}, "the user name holds a control character"},
      {"cliadduser",
       "carol\xEF\xBF\xBF",
       {{"hdir", W("C:\\x")}},
       "the user name holds the character U+FFFF, which cannot be stored"},
      {"cliedituser",
       "alice",
       {{"udesc", W("x\x1B[2J")}},
       "the description holds the character U+001B, which cannot be stored"},
      {"cliedituser",
       "alice",
       {{"hdir", W("C:\\a\0b"s)}},
       "the home folder holds the character U+0000, which cannot be stored"},
      {"cliaddvdir",
       "alice",
       {{"vdir", W("v")}, {"adir", W("C:\\v\0w"s)}},
       "the actual folder holds the character U+0000, which cannot be stored"},
      {"cliaddvdir",
       "alice",
       {{"vdir", W("v\xEF\xBF\xBE")}, {"adir", W("C:\\v")}},
       "the virtual folder name holds the character U+FFFE, which cannot be stored"},
      {"clieditvdir",
       "alice",
       {{"vdir", W("pub")}, {"adir", W("D:\\\x02")}},
       "the actual folder holds the character U+0002, which cannot be stored"},
      {"cliaddpk",
       "alice",
       {{"pkname", W("k\xEF\xBF\xBF")}, {"pksaveto", W("k.ppk")}, {"pkbits", I(1024)}},
       "the key name holds the character U+FFFF, which cannot be stored"},
  };
  // Every case goes through the same Call path; the message names the field and the code point
  // that was refused.
  for (const auto& c : cases) {
    const Outcome o = Call(c.function, c.user, c.rest);
    EXPECT_FALSE(o.result) << c.resinfo;
    EXPECT_EQ(o.resinfo, c.resinfo);
  }
  EXPECT_EQ(ReadFile(data / "users.xml"), before);
  // The refused cliaddpk must not have written its key file either.
  EXPECT_FALSE(fs::exists(Sandbox() / "C" / "Users" / "alice" / "k.ppk"));
  // The restart shows the stored file still loads and still holds alice.
  Restart();
  EXPECT_EQ(User(Stored(), "alice").Description(), "First");
  EXPECT_FALSE(Call("cliadduser", "alice", {{"hdir", W("C:\\x")}}).result);  // the server knows alice
}

// Names outside the code page are stored as they are: "Łukasz" and "?ukasz" stay two users, and a name
// from any script is found again after a restart.
TEST_F(CliTest, NamesFromEveryScriptStayDistinctAfterARestart) {
  // The second name is plain ASCII with a question mark; it must stay a separate user from the
  // first, which a lossy conversion to the code page would collapse into it.
  const std::string names[] = {
      "\xC5\x81ukasz",
      "?ukasz",
      "\xCE\x95\xCE\xBB\xCE\xAD\xCE\xBD\xCE\xB7",
      "\xD0\x94\xD0\xBC\xD0\xB8\xD1\x82\xD1\x80\xD0\xB8\xD0\xB9",
      "\xE5\xB1\xB1\xE7\x94\xB0",
      "fan\xF0\x9F\x99\x82",
  };
  for (const auto& n : names) {
    // Home folder and description both embed the name, so every stored text field gets
    // non-code-page characters too.
    const Outcome o = Call("cliadduser", n, {{"hdir", W("C:\\Users\\" + n)}, {"udesc", W("about " + n)}});
    EXPECT_TRUE(o.result) << n << ": " << o.resinfo;
  }
  Restart();
  for (const auto& n : names) {
    // After the restart each re-add is refused with that user's own name, which shows the server
    // found every user again.
    const Outcome again = Call("cliadduser", n, {{"hdir", W("C:\\x")}});
    EXPECT_EQ(again.resinfo, "user \"" + n + "\" already exists");
  }
  const auto users = Stored();
  // One stored user per name and in the order added, so index i matches names[i].
  ASSERT_EQ(users->Users()->Count(), static_cast<int>(std::size(names)));
  for (int i = 0; i < users->Users()->Count(); ++i) {
    const auto& u = users->Users()->Items(i);
    EXPECT_EQ(u.Username(), names[i]);
    EXPECT_EQ(u.Description(), "about " + names[i]);
    EXPECT_EQ(u.HomeDir(), "C:\\Users\\" + names[i]);
  }
}

TEST_F(CliTest, EditLeavesEveryMarkedParameterUnchanged) {
  AddAlice();
  // The all-marker edit must leave this file byte-identical.
  const std::string stored0 = ReadFile(data / "users.xml");
  // Every parameter the marker: text ones in their own kind, Booleans as byte strings.
  ASSERT_TRUE(Call("cliedituser", "alice",
                   {{"hdir", W(kMarker)},
                    {"udesc", W(kMarker)},
                    {"fileperm", B(kMarker)},
                    {"dirperm", B(kMarker)},
                    {"upwd", W(kMarker)},
                    {"winpasswd", B(kMarker)},
                    {"allowpwd", B(kMarker)},
                    {"allowkbd", B(kMarker)},
                    {"allowpki", B(kMarker)},
                    {"allauth", B(kMarker)},
                    {"allowssh", B(kMarker)},
                    {"allowsftp", B(kMarker)},
                    {"allowfwd", B(kMarker)}})
                  .result);
  // An edit that changes nothing rewrites nothing either.
  EXPECT_EQ(ReadFile(data / "users.xml"), stored0);

  // Some given, the rest the marker: only the given ones change.
  ASSERT_TRUE(Call("cliedituser", "alice",
                   {{"hdir", W(kMarker)},
                    {"udesc", W("Second")},
                    {"fileperm", B("00001")},
                    {"dirperm", B(kMarker)},
                    {"upwd", W("pw2")},
                    {"winpasswd", B(kMarker)},
                    {"allowpwd", Bool(false)},
                    {"allowkbd", B(kMarker)},
                    {"allowpki", Bool(true)},
                    {"allauth", B(kMarker)},
                    {"allowssh", Bool(true)},
                    {"allowsftp", B(kMarker)},
                    {"allowfwd", B(kMarker)}})
                  .result);
  const auto users = Stored();
  const auto& u = User(users, "alice");
  EXPECT_EQ(u.HomeDir(), "C:\\Users\\alice");
  EXPECT_EQ(u.Description(), "Second");
  EXPECT_TRUE(u.PasswordValid("pw2"));
  // 22 is 16|4|2; allowpwd false clears 4, allowpki true sets a bit already set, and the marker
  // keeps the rest, leaving 18.
  EXPECT_EQ(u.AuthTypes(), 16 | 2);  // password withdrawn, public key added, keyboard kept
  EXPECT_TRUE(u.AuthAll());
  EXPECT_TRUE(u.AllowSSH());
  EXPECT_TRUE(u.AllowSFTP());
  // File mask 00001 leaves only rename: get is now false.
  EXPECT_FALSE(u.Permissions()->canGetFile());
  EXPECT_TRUE(u.Permissions()->canRenFile());
  EXPECT_TRUE(u.Permissions()->canListDir());  // folder mask kept
  EXPECT_TRUE(u.Permissions()->canRenDir());

  // Deletion also finds the user without regard to case.
  ASSERT_TRUE(Call("clideluser", "ALICE").result);
  EXPECT_EQ(Stored()->Users()->Count(), 0);
}

TEST_F(CliTest, VirtualFoldersAreAddedEditedAndDeleted) {
  AddAlice();
  ASSERT_TRUE(Call("cliaddvdir", "alice",
                   {{"vdir", W("pub")},
                    {"adir", W("D:\\pub")},
                    {"fileperm", B("11111")},
                    {"dirperm", B("1000")},
                    {"makevisible", Bool(true)}})
                  .result);
  // "PUB" clashes with "pub" regardless of case, and the refusal quotes the spelling that was
  // given.
  const Outcome dup = Call("cliaddvdir", "alice", {{"vdir", W("PUB")}, {"adir", W("D:\\x")}});
  EXPECT_EQ(dup.resinfo, "user \"alice\" already has a virtual folder \"PUB\"");
  // Only the file mask is given; the actual folder, folder mask and visibility keep their values.
  ASSERT_TRUE(Call("clieditvdir", "alice",
                   {{"vdir", W("pub")},
                    {"adir", W(kMarker)},
                    {"fileperm", B("00000")},
                    {"dirperm", B(kMarker)},
                    {"makevisible", B(kMarker)}})
                  .result);
  {
    const auto users = Stored();
    const auto& f = User(users, "alice").VirtualFolders()->Items(0);
    EXPECT_EQ(f.VirtualDir(), "pub");
    EXPECT_EQ(f.ActualDir(), "D:\\pub");
    // makevisible true from the add survives the marker.
    EXPECT_TRUE(f.Visible());
    // get comes from the new mask 00000, list from the kept folder mask 1000.
    EXPECT_FALSE(f.Permissions()->canGetFile());
    EXPECT_TRUE(f.Permissions()->canListDir());
  }
  // Virtual folders are deleted by a name matched without regard to case.
  ASSERT_TRUE(Call("clidelvdir", "alice", {{"vdir", W("Pub")}}).result);
  EXPECT_EQ(User(Stored(), "alice").VirtualFolders()->Count(), 0);
}

TEST_F(CliTest, AddPkWritesAPrivateKeyThatPuttygenAndSshKeygenOpen) {
  AddAlice();
  const fs::path home = Sandbox() / "C" / "Users" / "alice";
  // A name without a drive lands in the user's home folder.
  ASSERT_TRUE(Call("cliaddpk", "alice",
                   {{"pkname", W("laptop")},
                    {"pksaveto", W("laptop.ppk")},
                    {"pkbits", I(1024)},
                    {"pkpass", B("horse battery")}})
                  .result);
  // A full path and an empty passphrase; ssh-keygen opens this file below.
  ASSERT_TRUE(Call("cliaddpk", "alice",
                   {{"pkname", W("ci")},
                    {"pksaveto", W("C:\\Users\\alice\\ci_rsa")},
                    {"pkbits", I(2048)},
                    {"pkpass", B("")}})
                  .result);
  // Key names clash regardless of case; the refusal is checked before any key is generated.
  const Outcome taken =
      Call("cliaddpk", "alice", {{"pkname", W("LAPTOP")}, {"pksaveto", W("x.ppk")}, {"pkbits", I(1024)}});
  EXPECT_EQ(taken.resinfo, "user \"alice\" already has a key named \"LAPTOP\"");
  // "ci_rsa" is resolved into alice's home folder, where the previous call already wrote it; the
  // message shows the resolved path.
  const Outcome exists =
      Call("cliaddpk", "alice", {{"pkname", W("other")}, {"pksaveto", W("ci_rsa")}, {"pkbits", I(1024)}});
  EXPECT_EQ(exists.resinfo, "the file \"C:\\Users\\alice\\ci_rsa\" already exists");

  const auto users = Stored();
  const auto* keys = User(users, "alice").PubKeys();
  // The two refused calls stored nothing: only laptop (index 0) and ci (index 1).
  ASSERT_EQ(keys->Count(), 2);
  // The stored public key text is parsed so it can be compared by key blob with what the tools
  // derive.
  auto storedBlob = [&](int i) { return keys::ParsePublicKey(keys->Items(i).PubKey()->JoinedText())->blob; };

  // puttygen opens the PuTTY file with the passphrase only, and holds the same public key.
  const std::string ppk = (home / "laptop.ppk").string();
  // puttygen reads the passphrase from these files; "wrong" shows a bad passphrase is refused.
  WriteFile(tmp.path / "pass", "horse battery\n");
  WriteFile(tmp.path / "wrong", "wrong\n");
  auto puttygen = [&](const std::string& passFile, const std::string& args) {
    return RunShell("puttygen '" + ppk + "' --old-passphrase '" + (tmp.path / passFile).string() + "' " +
                    args + " 2>&1");
  };
  EXPECT_EQ(puttygen("pass", "-O private-openssh -o '" + (tmp.path / "laptop.pem").string() + "'").exitCode,
            0);
  // A non-zero exit with the wrong passphrase shows the PuTTY file really is encrypted.
  EXPECT_NE(puttygen("wrong", "-O private-openssh -o '" + (tmp.path / "laptop2.pem").string() + "'").exitCode,
            0);
  // puttygen prints the public key to stdout, which must match the key stored for laptop.
  const auto fromPpk = puttygen("pass", "-O public-openssh");
  ASSERT_EQ(fromPpk.exitCode, 0) << fromPpk.out;
  ASSERT_TRUE(keys::ParsePublicKey(fromPpk.out)) << fromPpk.out;
  EXPECT_EQ(keys::ParsePublicKey(fromPpk.out)->blob, storedBlob(0));
  // ssh-keygen opens the unencrypted OpenSSH file.
  const auto fromPem = RunShell("ssh-keygen -y -f '" + (home / "ci_rsa").string() + "' 2>&1");
  ASSERT_EQ(fromPem.exitCode, 0) << fromPem.out;
  EXPECT_EQ(keys::ParsePublicKey(fromPem.out)->blob, storedBlob(1));

  ASSERT_TRUE(Call("clidelpk", "alice", {{"pkname", W("Laptop")}}).result);
  // After deleting "Laptop", ci moves to index 0.
  EXPECT_EQ(User(Stored(), "alice").PubKeys()->Items(0).KeyName(), "ci");
}

TEST_F(CliTest, ImportPkTakesAPublicKeyFileFromTheSandbox) {
  AddAlice();
  const fs::path home = Sandbox() / "C" / "Users" / "alice";
  // The pair is made in the temporary folder outside the sandbox; only the public file is copied
  // into alice's home.
  ASSERT_EQ(
      RunShell("ssh-keygen -q -t rsa -b 1024 -N '' -C 'alice@desk' -f '" + (tmp.path / "desk").string() + "'")
          .exitCode,
      0);
  fs::copy_file(tmp.path / "desk.pub", home / "desk.pub");
  // ssh-keygen -e writes the same key in RFC 4716 form, a second format the import must accept.
  ASSERT_EQ(RunShell("ssh-keygen -e -f '" + (tmp.path / "desk.pub").string() + "' > '" +
                     (home / "desk.rfc").string() + "'")
                .exitCode,
            0);
  // A key type followed by text that is no key, so the file reads but does not parse.
  WriteFile(home / "junk.pub", "ssh-rsa AAAAnotakey");

  // A name without a drive is read from the user's home folder, as with cliaddpk.
  ASSERT_TRUE(Call("cliimportpk", "alice", {{"pkname", W("desk")}, {"pkkeyfile", W("desk.pub")}}).result);
  ASSERT_TRUE(Call("cliimportpk", "alice",
                   {{"pkname", W("desk-rfc")}, {"pkkeyfile", W("C:\\Users\\alice\\desk.rfc")}})
                  .result);
  // The refusal names the resolved full path, not the name given.
  EXPECT_EQ(Call("cliimportpk", "alice", {{"pkname", W("junk")}, {"pkkeyfile", W("junk.pub")}}).resinfo,
            "the key file \"C:\\Users\\alice\\junk.pub\" does not hold a public key");

  const auto expected = keys::ParsePublicKey(ReadFile(tmp.path / "desk.pub"));
  ASSERT_TRUE(expected);
  const auto users = Stored();
  const auto* keys = User(users, "alice").PubKeys();
  ASSERT_EQ(keys->Count(), 2);
  // Both formats must yield the same key blob as the original public file.
  for (int i = 0; i < 2; ++i) {
    const auto k = keys::ParsePublicKey(keys->Items(i).PubKey()->JoinedText());
    ASSERT_TRUE(k) << i;
    EXPECT_EQ(k->blob, expected->blob) << i;
  }
  // The imported key is accepted for alice: KeyValid yields 0 for it.
  EXPECT_EQ(User(users, "alice").KeyValid(*expected), 0);
}

// No server runs here; these tests only call the binary's commands on a temporary folder.
class CommandTest : public ::testing::Test {
 protected:
  TempDir tmp;
};

TEST_F(CommandTest, InitWritesTheDefaultConfigurationAndRefusesToOverwrite) {
  const fs::path dir = tmp.path / "new";
  ASSERT_EQ(RunShell(DevServerBinary() + " init '" + dir.string() + "'").exitCode, 0);
  // The configuration must match the reference document byte for byte.
  EXPECT_EQ(ReadFile(dir / "sshdconf.xml"),
            ReadFile(fs::path(WARD_TEST_DATA) / "devserver" / "new-sshdconf.xml"));
  // An empty user collection with CRLF line ends and tab indentation.
  EXPECT_EQ(ReadFile(dir / "users.xml"),
            "<?xml version=\"1.0\" "
            "encoding=\"utf-8\"?>\r\n<SSHDUserCfg>\r\n\t<Users>(TSSHUserCollection)</Users>\r\n"
            "</SSHDUserCfg>\r\n");
  EXPECT_TRUE(fs::is_directory(dir / "sandbox" / "C" / "ProgramData" / "Wardmere"));

  // Any existing content counts; init must refuse rather than overwrite it.
  WriteFile(dir / "users.xml", "precious");
  // Exit code 1 on refusal; its message on stderr is discarded.
  EXPECT_EQ(RunShell(DevServerBinary() + " init '" + dir.string() + "' 2>/dev/null").exitCode, 1);
  EXPECT_EQ(ReadFile(dir / "users.xml"), "precious");
}

TEST_F(CommandTest, ReformatPrintsTheModelsDocumentOrFails) {
  // Hand-written documents: LF line ends, odd case and spacing, an unknown element, a sparse user.
  WriteFile(
      tmp.path / "conf.xml",
      "<?xml version=\"1.0\"?>\n<SSHDConfig>\n  <port> 2222 </port>\n  <Banner>Hello &amp; welcome</Banner>\n"
      "  <Whatever>ignored</Whatever>\n  <LogDetail>ldDebug</LogDetail>\n</SSHDConfig>\n");
  // No declaration, and a single-byte name read through the ANSI code page.
  WriteFile(
      tmp.path / "users.xml",
      "<SSHDUserCfg><Users>(TSSHUserCollection)<User><Username>zo\xEB</Username><AuthTypes>4</AuthTypes>"
      "</User></Users></SSHDUserCfg>");
  // A non-numeric port makes the document fail to read.
  WriteFile(tmp.path / "broken.xml", "<SSHDConfig><Port>22x</Port></SSHDConfig>");
  // A well-formed document whose root is not one the models know.
  WriteFile(tmp.path / "other.xml", "<Something/>");

  // The expected output is the model's own document with only the three values read from the file
  // set; every other field keeps its default.
  model::TSSHDConfig conf;
  conf.SetPort(2222);
  conf.SetBanner("Hello & welcome");
  conf.SetLogDetail(model::ldDebug);
  const auto c = RunShell(DevServerBinary() + " reformat '" + (tmp.path / "conf.xml").string() + "'");
  EXPECT_EQ(c.exitCode, 0);
  EXPECT_EQ(c.out, conf.AsXML());

  model::TSSHUserCfg users;
  auto& u = users.Users()->Add();
  // The model holds the name as UTF-8, whatever encoding the file used.
  u.SetUsername("zo\xC3\xAB");  // the file is in the ANSI code page
  u.SetAuthTypes(4);
  const auto us = RunShell(DevServerBinary() + " reformat '" + (tmp.path / "users.xml").string() + "'");
  EXPECT_EQ(us.exitCode, 0);
  EXPECT_EQ(us.out, users.AsXML());
  // The same document saved as UTF-8 (as its declaration says) reads the same.
  WriteFile(
      tmp.path / "users-utf8.xml",
      "<SSHDUserCfg><Users>(TSSHUserCollection)<User><Username>zo\xC3\xAB</Username><AuthTypes>4</AuthTypes>"
      "</User></Users></SSHDUserCfg>");
  const auto u8 = RunShell(DevServerBinary() + " reformat '" + (tmp.path / "users-utf8.xml").string() + "'");
  EXPECT_EQ(u8.exitCode, 0);
  EXPECT_EQ(u8.out, users.AsXML());

  // Each bad input, including a missing file, exits 1, prints nothing to stdout and writes a
  // reason to stderr.
  for (const char* bad : {"broken.xml", "other.xml", "missing.xml"}) {
    const auto r = RunShell(DevServerBinary() + " reformat '" + (tmp.path / bad).string() + "' 2>'" +
                            (tmp.path / "err").string() + "'");
    EXPECT_EQ(r.exitCode, 1) << bad;
    EXPECT_EQ(r.out, "") << bad;
    EXPECT_NE(ReadFile(tmp.path / "err"), "") << bad;
  }
}

}  // namespace

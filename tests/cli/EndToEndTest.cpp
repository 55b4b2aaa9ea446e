// wardctl against the real ward-devserver over loopback TLS: every command, the server's refusals and
// errors, edits that leave untouched fields alone, and the server text and password forms. What the
// server stored is read back from its user database file.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "Subprocess.h"
#include "mgmt/Helpers.h"
#include "model/UConfig3.h"
#include "model/UUserList.h"
#include "platform/CodePage.h"
#include "platform/FileIO.h"

using namespace ward;
using cli::test::BackgroundProcess;
using cli::test::ProcessResult;
using cli::test::RunProcess;
using cli::test::TempDir;
namespace fs = std::filesystem;

namespace {

using Args = std::vector<std::string>;
const std::string kWardCtl = std::string(WARD_BIN_DIR) + "/wardctl";
const std::string kDevServer = std::string(WARD_BIN_DIR) + "/ward-devserver";
// The password holds a blank, so every call also checks that a value with blanks reaches wardctl
// as one argument; SetUp stores its MD5Hex hash and Ctl sends it as written.
const std::string kAdminPassword = "Adm1n pass";
// Printed after every numbered error line; its size is used in the refusals test to cut the
// server's reason out of the output.
const std::string kHint = "    Type \"wardctl -h\" or \"wardctl --help\" for help\n";

// Brackets each argument so empty or blank-holding ones show in failure messages: {"--s", "a b",
// ""} gives "[--s] [a b] [] ".
std::string Joined(const Args& a) {
  std::string s;
  for (const auto& x : a) s += "[" + x + "] ";
  return s;
}

// Each test gets a fresh data directory under its own temporary directory and its own
// ward-devserver process; Ctl adds the server address and administrator password to every wardctl
// call.
class WardCtlEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    data_ = fs::path(tmp_.Path()) / "data";
    // "init" creates the data directory with sshdconf.xml and users.xml; a non-zero exit aborts
    // the test and shows the server's stderr.
    const ProcessResult init = RunProcess(kDevServer, {"init", data_.string()});
    ASSERT_EQ(init.exitCode, 0) << init.err;
    // The new configuration has no administrator password; give it one.
    model::TSSHDConfig conf;
    ASSERT_TRUE(conf.LoadFromFile(data_ / "sshdconf.xml"));
    // The hash is saved before the server process below is started, so the server it serves from
    // already holds this password.
    conf.SetAdminPassHash(mgmt::MD5Hex(kAdminPassword));
    conf.SaveToFile(data_ / "sshdconf.xml");

    // Port 0 lets the system pick a free loopback port; the server reports the address it actually
    // bound on its first stdout line.
    server_ = std::make_unique<BackgroundProcess>(
        kDevServer, Args{"serve", "--data", data_.string(), "--listen", "127.0.0.1:0"});
    // Waits up to 20 seconds for that first line.
    const std::string line = server_->ReadLine(std::chrono::seconds(20));
    ASSERT_TRUE(line.starts_with("listening on ")) << line;
    address_ = line.substr(13);
  }

  // wardctl with the server and the administrator password, then args.
  ProcessResult Ctl(const Args& args, const std::vector<std::string>& env = {}) {
    // The server and password come first; per the reader's rules a later repeat of --s or --p in
    // args would replace them.
    Args all = {"--s=" + address_, "--p=" + kAdminPassword};
    all.insert(all.end(), args.begin(), args.end());
    // env is passed on to wardctl; the secure key test uses it to override WARDMERE_SECURE_KEY.
    return RunProcess(kWardCtl, all, env);
  }

  // Runs wardctl and expects exactly one success line.
  void ExpectSuccess(const Args& args, const std::string& line) {
    const ProcessResult r = Ctl(args);
    EXPECT_EQ(r.exitCode, 0) << Joined(args);
    // Stdout must be exactly the one line, with nothing before or after it.
    EXPECT_EQ(r.out, line + "\n") << Joined(args);
    EXPECT_EQ(r.err, "") << Joined(args);
  }

  // The raw file bytes, or an empty string when the file cannot be read; compared byte for byte to
  // prove a call stored nothing.
  std::string UsersFileBytes() { return platform::ReadWholeFile(data_ / "users.xml").value_or(""); }

  // Reloads from disk on every call so it sees the server's latest write; a failed load is
  // flagged, but the empty configuration is still returned.
  std::unique_ptr<model::TSSHUserCfg> StoredUsers() {
    auto users = std::make_unique<model::TSSHUserCfg>();
    EXPECT_TRUE(users->LoadFromFile(data_ / "users.xml"));
    return users;
  }

  // The stored user; fails the test when it is missing.
  const model::TSSHUserCollectionItem* User(const model::TSSHUserCfg& users, const std::string& name) {
    // FindUser gives a negative index, -1 as the last test shows, when the name is absent; nullptr
    // then lets the caller's ASSERT_NE stop the test.
    const int i = users.Users()->FindUser(name);
    EXPECT_GE(i, 0) << name;
    return i < 0 ? nullptr : &users.Users()->Items(i);
  }

  // The server's drive C: lives here, so "C:\keys\id.pub" is data/sandbox/C/keys/id.pub.
  fs::path Drive() { return data_ / "sandbox" / "C"; }

  TempDir tmp_;
  fs::path data_;
  std::unique_ptr<BackgroundProcess> server_;
  std::string address_;
};

}  // namespace

TEST_F(WardCtlEndToEnd, EveryCommandDoesItsWorkOnTheServer) {
  // The password is given with surrounding blanks and must be stored without them, as
  // PasswordValid("s3cret pass") shows below.
  ExpectSuccess(
      {"--c=adduser", "--username=alice", "--homedir", "C:\\Users\\alice", "--description=Alice's account",
       "--userpwd= s3cret pass ", "--fileaccmask=10101", "--diraccmask=1100", "--allowpwd=true",
       "--allowpki=TRUE", "--allowsftp=true", "--iswinpwd=true"},
      "000 User Added");
  {
    const auto users = StoredUsers();
    const auto* u = User(*users, "alice");
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->HomeDir(), "C:\\Users\\alice");
    EXPECT_EQ(u->Description(), "Alice's account");
    EXPECT_TRUE(u->PasswordValid("s3cret pass"));
    // 6 comes from --allowpwd plus --allowpki; after the edit below turns pki off it reads 4, so
    // here password counts 4 and public key 2.
    EXPECT_EQ(u->AuthTypes(), 6);
    EXPECT_TRUE(u->AllowSFTP());
    EXPECT_TRUE(u->WinPasswd());
    EXPECT_FALSE(u->AllowSSH());
    EXPECT_FALSE(u->AuthAll());
    const auto* p = u->Permissions();
    // The five file mask digits 10101 map in order to get, put, delete, modify and rename; the
    // four directory digits 1100 map to list, make, delete and rename.
    EXPECT_TRUE(p->canGetFile() && !p->canPutFile() && p->canDelFile() && !p->canModFile() &&
                p->canRenFile());
    EXPECT_TRUE(p->canListDir() && p->canMakeDir() && !p->canDelDir() && !p->canRenDir());
  }

  // The upper-case name still finds alice, and the description, not given, must survive the edit.
  ExpectSuccess({"--c=EditUser", "--username=ALICE", "--allowssh=true", "--allowpki=false"},
                "000 User Modified");
  {
    const auto users = StoredUsers();
    const auto* u = User(*users, "alice");
    ASSERT_NE(u, nullptr);
    EXPECT_TRUE(u->AllowSSH());
    EXPECT_EQ(u->AuthTypes(), 4);
    EXPECT_EQ(u->Description(), "Alice's account");
  }

  // The quotes keep "/pub" from being read as a DOS-style option; the actual folder holds a blank.
  ExpectSuccess({"--c=addvdir", "--username=alice", "--virtualdir=\"/pub\"", "--actualdir=C:\\Public Files",
                 "--diraccmask=1000", "--makevisible=true"},
                "000 Virtual Folder Created");
  // The same quoting, with single quotes and the value as a separate argument.
  ExpectSuccess({"--c=editvdir", "--username=alice", "--virtualdir", "'/pub'", "--fileaccmask=11111"},
                "000 Virtual Folder Modified");
  {
    const auto users = StoredUsers();
    const auto* u = User(*users, "alice");
    ASSERT_NE(u, nullptr);
    ASSERT_EQ(u->VirtualFolders()->Count(), 1);
    const auto& f = u->VirtualFolders()->Items(0);
    EXPECT_EQ(f.VirtualDir(), "/pub");
    EXPECT_EQ(f.ActualDir(), "C:\\Public Files");
    EXPECT_TRUE(f.Visible());
    // Put comes from the edit's file mask 11111; the directory mask 1000 from the add still grants
    // list only.
    EXPECT_TRUE(f.Permissions()->canPutFile());
    EXPECT_TRUE(f.Permissions()->canListDir() && !f.Permissions()->canMakeDir());
  }
  ExpectSuccess({"--c=deletevdir", "--username=alice", "--virtualdir=\"/pub\""},
                "000 Virtual Folder Deleted");
  EXPECT_EQ(User(*StoredUsers(), "alice")->VirtualFolders()->Count(), 0);

  // The server generates the pair and writes the private key, protected with the given password.
  ExpectSuccess({"--c=addpk", "--username=alice", "--pkname= laptop key ", "--pkbits=1024",
                 "--pksaveto=C:\\ProgramData\\Wardmere\\alice.ppk", "--pkpass=key pass"},
                "000 Key-Pair Created");
  // The server wrote "C:\ProgramData\Wardmere\alice.ppk" inside its sandboxed drive C:.
  const fs::path ppk = Drive() / "ProgramData" / "Wardmere" / "alice.ppk";
  ASSERT_TRUE(fs::exists(ppk));
  {
    const fs::path passFile = fs::path(tmp_.Path()) / "pass";
    std::ofstream(passFile) << "key pass\n";
    // puttygen can convert the key only when the passphrase from the file opens it, so exit code 0
    // shows the key was written with "key pass".
    const ProcessResult check = RunProcess(
        "/usr/bin/puttygen", {ppk.string(), "--old-passphrase", passFile.string(), "-O", "private-openssh",
                              "-o", (fs::path(tmp_.Path()) / "out.pem").string()});
    EXPECT_EQ(check.exitCode, 0) << check.err;
  }

  // A public key made by ssh-keygen, placed on the server's drive C:.
  fs::create_directories(Drive() / "keys");
  const fs::path key = Drive() / "keys" / "id";
  // -N "" gives an empty passphrase; ssh-keygen writes the private key to id and the public key to
  // id.pub.
  const ProcessResult gen = RunProcess("/usr/bin/ssh-keygen", {"-q", "-t", "rsa", "-b", "2048", "-N", "",
                                                               "-C", "imported", "-f", key.string()});
  ASSERT_EQ(gen.exitCode, 0) << gen.err;
  ExpectSuccess({"--c=importpk", "--username=alice", "--pkname=desktop", "--pkkeyfile=C:\\keys\\id.pub"},
                "000 Key-Pair Imported");
  {
    const auto users = StoredUsers();
    const auto* u = User(*users, "alice");
    ASSERT_NE(u, nullptr);
    ASSERT_EQ(u->PubKeys()->Count(), 2);
    // The name was given as " laptop key " and is stored without its blanks; keys keep the order
    // they were added.
    EXPECT_EQ(u->PubKeys()->Items(0).KeyName(), "laptop key");
    EXPECT_EQ(u->PubKeys()->Items(1).KeyName(), "desktop");
    std::string pub = platform::ReadWholeFile(key.string() + ".pub").value_or("");
    while (!pub.empty() && pub.back() == '\n') pub.pop_back();
    ASSERT_EQ(u->PubKeys()->Items(1).PubKey()->Count(), 1);
    const auto stored = keys::ParsePublicKey(u->PubKeys()->Items(1).PubKey()->Lines()[0]);
    const auto original = keys::ParsePublicKey(pub);
    ASSERT_TRUE(stored && original);
    // Fingerprints are compared, so only the key material has to match, not the comment or layout
    // of the line.
    EXPECT_EQ(keys::Sha1Fingerprint(*stored), keys::Sha1Fingerprint(*original));
  }

  ExpectSuccess({"--c=deletepk", "--username=alice", "--pkname=laptop key"}, "000 Key-Pair Deleted");
  EXPECT_EQ(User(*StoredUsers(), "alice")->PubKeys()->Count(), 1);
  ExpectSuccess({"--c=deleteuser", "--username=alice"}, "000 User Deleted");
  EXPECT_EQ(StoredUsers()->Users()->FindUser("alice"), -1);
}

// Bob's first key is saved to k.ppk, so the later addpk to that same path is refused.
TEST_F(WardCtlEndToEnd, RefusalsPrintTheServersReasonAndStoreNothing) {
  ExpectSuccess({"--c=adduser", "--username=bob", "--homedir=C:\\bob"}, "000 User Added");
  ExpectSuccess(
      {"--c=addpk", "--username=bob", "--pkname=k", "--pkbits=1024", "--pksaveto=C:\\ProgramData\\k.ppk"},
      "000 Key-Pair Created");
  // Every case below must leave the user file byte for byte as it is now.
  const std::string before = UsersFileBytes();
  const struct {
    Args args;
    const char* prefix;
  } cases[] = {
      {{"--c=adduser", "--username=BOB", "--homedir=C:\\x"}, "008 Cannot add user: "},
      {{"--c=adduser", "--username=carol", "--homedir=C:\\c", "--fileaccmask=12"}, "008 Cannot add user: "},
      {{"--c=edituser", "--username=nobody", "--allowssh=true"}, "009 Cannot edit user: "},
      {{"--c=deleteuser", "--username=nobody"}, "010 Cannot delete user: "},
      {{"--c=addvdir", "--username=nobody", "--virtualdir=v", "--actualdir=C:\\v"},
       "013 Cannot add virtual folder: "},
      {{"--c=editvdir", "--username=bob", "--virtualdir=missing", "--makevisible=true"},
       "014 Cannot edit virtual folder: "},
      {{"--c=deletevdir", "--username=bob", "--virtualdir=missing"}, "015 Cannot delete virtual folder: "},
      {{"--c=addpk", "--username=bob", "--pkname=k2", "--pksaveto=C:\\ProgramData\\k.ppk"},
       "020 Cannot add key-pair: "},
      {{"--c=importpk", "--username=bob", "--pkname=k3", "--pkkeyfile=C:\\nothing.pub"},
       "020 Cannot add key-pair: "},
      {{"--c=deletepk", "--username=bob", "--pkname=missing"}, "021 Cannot delete key-pair: "},
  };
  for (const auto& c : cases) {
    const ProcessResult r = Ctl(c.args);
    // A refusal is still exit code 0, with everything on stdout.
    EXPECT_EQ(r.exitCode, 0) << Joined(c.args);
    EXPECT_EQ(r.err, "") << Joined(c.args);
    // The numbered line carries the server's reason, then the hint.
    ASSERT_TRUE(r.out.starts_with(c.prefix)) << r.out;
    ASSERT_TRUE(r.out.ends_with("\n" + kHint)) << r.out;
    // Output is prefix + reason + "\n" + kHint; with the 21-character "008 Cannot add user: ", a
    // one-character reason and the 51-character hint, the size is 74 and 74 - 21 - 51 - 1 gives
    // the reason's length 1.
    const std::string reason =
        r.out.substr(strlen(c.prefix), r.out.size() - strlen(c.prefix) - kHint.size() - 1);
    EXPECT_FALSE(reason.empty()) << Joined(c.args);
    EXPECT_EQ(reason.find('\n'), std::string::npos) << r.out;
  }
  // None of the refused calls changed the stored users.
  EXPECT_EQ(UsersFileBytes(), before);
}

TEST_F(WardCtlEndToEnd, ServerExceptionGivesLine999AndExitCodeZero) {
  // The marker cannot name a user: the server raises instead of answering a record.
  const ProcessResult r = Ctl({"--c=deleteuser", "--username=(*leave*unchanged*)"});
  // Even a server exception exits 0 and prints to stdout, like a refusal.
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "");
  ASSERT_TRUE(r.out.starts_with("999 Remote function exception: ")) << r.out;
  EXPECT_TRUE(r.out.ends_with("\n" + kHint)) << r.out;
  // The exception text names the offending field.
  EXPECT_NE(r.out.find("uname"), std::string::npos) << r.out;
}

TEST_F(WardCtlEndToEnd, EditsLeaveEveryFieldTheyWereNotGivenUnchanged) {
  ExpectSuccess(
      {"--c=adduser", "--username=dave", "--homedir=D:\\dave", "--description=two words", "--userpwd=pw",
       "--fileaccmask=11011", "--diraccmask=0110", "--iswinpwd=true", "--allowpwd=true", "--allowkbd=true",
       "--allowpki=true", "--reqallauth=true", "--allowssh=true", "--allowsftp=true", "--allowfwd=true"},
      "000 User Added");
  ExpectSuccess({"--c=addvdir", "--username=dave", "--virtualdir=data", "--actualdir=D:\\data",
                 "--fileaccmask=10000", "--diraccmask=1000", "--makevisible=true"},
                "000 Virtual Folder Created");
  // Snapshot after both adds; edits that give no field must leave these bytes as they are.
  const std::string before = UsersFileBytes();

  ExpectSuccess({"--c=edituser", "--username=dave"}, "000 User Modified");
  ExpectSuccess({"--c=editvdir", "--username=dave", "--virtualdir=data"}, "000 Virtual Folder Modified");
  EXPECT_EQ(UsersFileBytes(), before);

  // One field given: exactly that field changes. An option written alone counts as given (false).
  ExpectSuccess({"--c=edituser", "--username=dave", "--allowsftp"}, "000 User Modified");
  model::TSSHUserCfg expected;
  // The snapshot is raw file bytes, converted with AnsiToUtf8 before parsing.
  ASSERT_TRUE(expected.SetFromXML(platform::AnsiToUtf8(before)));
  expected.Users()->Items(0).SetAllowSFTP(false);
  // Comparing the whole serialized configuration proves every other field stayed as it was.
  EXPECT_EQ(StoredUsers()->AsXML(), expected.AsXML());

  ExpectSuccess({"--c=editvdir", "--username=dave", "--virtualdir=data", "--actualdir=E:\\moved"},
                "000 Virtual Folder Modified");
  // expected keeps the earlier SFTP change, so this check covers both edits together.
  expected.Users()->Items(0).VirtualFolders()->Items(0).SetActualDir("E:\\moved");
  EXPECT_EQ(StoredUsers()->AsXML(), expected.AsXML());
}

TEST_F(WardCtlEndToEnd, ServerTextAndPasswordForms) {
  // Everything after the first colon of the fixture's address, which is numeric.
  const std::string port = address_.substr(address_.find(':') + 1);
  char hexPort[16];
  // "$" plus upper-case hex; port 40123 becomes "$9CBB". Nine characters and the terminator fit in
  // the 16-byte buffer.
  std::snprintf(hexPort, sizeof hexPort, "$%X", static_cast<unsigned>(std::stoul(port)));
  const struct {
    Args args;
    const char* out;  // nullptr: the call fails (exit code 1)
  } cases[] = {
      // Blanks around the whole text and after the colon go; the port may be written "$" + hex.
      {{"--s= 127.0.0.1:" + port + " ", "--p=" + kAdminPassword}, "000 User Deleted"},
      {{"--s=127.0.0.1:  " + port, "--p=" + kAdminPassword}, "000 User Deleted"},
      {{"--s=127.0.0.1:" + std::string(hexPort), "--p=" + kAdminPassword}, "000 User Deleted"},
      // The short forms win; the long ones count only when the short ones are blank.
      {{"--s=" + address_, "--server=nowhere.invalid", "--p=" + kAdminPassword}, "000 User Deleted"},
      {{"--s= ", "--server=" + address_, "--p= ", "--password=" + kAdminPassword}, "000 User Deleted"},
      // The password is hashed without its surrounding blanks.
      {{"--s=" + address_, "--p=  " + kAdminPassword + "\t"}, "000 User Deleted"},
      {{"--s=" + address_, "--p=wrong", "--password=" + kAdminPassword},
       "010 Cannot delete user: wrong administrator password"},
      // Blanks before the colon stay part of the host name, which then does not resolve.
      {{"--s=127.0.0.1 :" + port, "--p=" + kAdminPassword}, nullptr},
      // Port 99999 passes the number check and goes to the transport, which cannot use it.
      {{"--s=127.0.0.1:99999", "--p=" + kAdminPassword}, nullptr},
  };
  for (const auto& c : cases) {
    // Erin is added again for every case so each deleteuser has a user to remove.
    ExpectSuccess({"--c=adduser", "--username=erin", "--homedir=C:\\erin"}, "000 User Added");
    Args args = c.args;
    args.insert(args.end(), {"--c=deleteuser", "--username=erin"});
    // Called directly, not through Ctl, because each case supplies its own server text and
    // password.
    const ProcessResult r = RunProcess(kWardCtl, args);
    if (c.out) {
      EXPECT_EQ(r.exitCode, 0) << Joined(args);
      // Only the start is checked, since a refusal is followed by the hint.
      EXPECT_TRUE(r.out.starts_with(std::string(c.out) + "\n")) << Joined(args) << r.out;
      EXPECT_EQ(r.err, "") << Joined(args);
    } else {
      EXPECT_EQ(r.exitCode, 1) << Joined(args);
      EXPECT_EQ(r.out, "") << Joined(args);
      EXPECT_FALSE(r.err.empty()) << Joined(args);
    }
    // Removes erin when the case's call did not, such as the wrong-password or failing cases, so
    // the next adduser succeeds.
    if (StoredUsers()->Users()->FindUser("erin") >= 0)
      ExpectSuccess({"--c=deleteuser", "--username=erin"}, "000 User Deleted");
  }
}

TEST_F(WardCtlEndToEnd, AnotherSecureKeyFailsTheCallWithExitCodeOne) {
  const std::string before = UsersFileBytes();
  // A secure key other than the server's makes the call fail before anything is stored.
  const ProcessResult r = Ctl({"--c=adduser", "--username=mallory", "--homedir=C:\\m"},
                              {"WARDMERE_SECURE_KEY=not the shared key"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(r.err.empty());
  EXPECT_EQ(UsersFileBytes(), before);
}

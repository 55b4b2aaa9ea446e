// The management functions of the real ward-devserver, through the console's management session.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <thread>

#include "E2eFixture.h"
#include "model/UConfig3.h"
#include "model/UUserList.h"
#include "platform/CodePage.h"
#include "platform/Version.h"

using namespace ward;
using namespace ward::devserver::test;
namespace fs = std::filesystem;

namespace {

// Refusals are checked with starts_with, so the server may add more text after this prefix.
const std::string kNotLoggedIn = "Not logged in";

// Most checks use one Admin connection, so each step depends on the session state the previous
// step left.
TEST_F(DevServerTest, LoginAcceptsOnlyTheStoredHashAndEveryFunctionNeedsIt) {
  Start();
  // Admin opens a client connection to the server's port; nothing is logged in yet.
  Admin a(server->Port());
  // Each administrator function, before any login, gets the server's refusal unchanged.
  const std::vector<std::pair<const char*, std::function<void()>>> calls = {
      {"Logout", [&] { a.funx.Logout(); }},
      {"GetConf", [&] { a.funx.GetConf(); }},
      {"SetConf", [&] { a.funx.SetConf("<SSHDConfig/>"); }},
      {"GetUsers", [&] { a.funx.GetUsers(); }},
      {"SetUsers", [&] { a.funx.SetUsers("<SSHDUserCfg/>"); }},
      {"GetVersion", [&] { a.funx.GetVersion(); }},
      {"Browse", [&] { a.funx.Browse("%DRIVES%", "*"); }},
      {"GetLog", [&] { a.funx.GetLog(); }},
      {"EmptyTarpit", [&] { a.funx.EmptyTarpit(); }},
      {"NewSrvKey", [&] { a.funx.NewSrvKey(0); }},
  };
  // Every listed function, Logout included, must give text beginning with the refusal while the
  // session has no login.
  for (const auto& [name, call] : calls) EXPECT_TRUE(ErrorOf(call).starts_with(kNotLoggedIn)) << name;

  // A new configuration has no password hash: the empty password logs in, nothing else does.
  EXPECT_FALSE(a.LoginWith("admin"));
  EXPECT_TRUE(ErrorOf([&] { a.funx.GetConf(); }).starts_with(kNotLoggedIn));
  EXPECT_TRUE(a.LoginWith(""));
  // An empty error text is how the test recognises a call that succeeded.
  EXPECT_EQ(ErrorOf([&] { a.funx.GetConf(); }), "");
  // A failed login ends the earlier authorisation; so does Logout.
  EXPECT_FALSE(a.LoginWith("wrong"));
  // The session was logged in just before this, so the refusal shows that the wrong password
  // revoked it.
  EXPECT_TRUE(ErrorOf([&] { a.funx.GetUsers(); }).starts_with(kNotLoggedIn));
  EXPECT_TRUE(a.LoginWith(""));
  EXPECT_TRUE(a.funx.Logout());
  EXPECT_TRUE(ErrorOf([&] { a.funx.GetUsers(); }).starts_with(kNotLoggedIn));
  // Sessions are separate: another client is not logged in by this one.
  EXPECT_TRUE(a.LoginWith(""));
  // The second Admin opens its own connection while the first one stays logged in.
  Admin b(server->Port());
  EXPECT_TRUE(ErrorOf([&] { b.funx.GetConf(); }).starts_with(kNotLoggedIn));
}

// The documents hold password hashes and the demo folder private keys: nobody but the owner reads them.
TEST_F(DevServerTest, InitAndDemoWriteFilesForTheOwnerOnly) {
  // With umask 022, new files would be readable by group and others by default, so files without
  // those bits show that the binary restricts them itself.
  const fs::path demo = tmp.path / "demo";
  ASSERT_EQ(RunShell("umask 022; " + DevServerBinary() + " demo " + demo.string() + " >/dev/null").exitCode,
            0);
  const fs::path fresh = tmp.path / "fresh";
  ASSERT_EQ(RunShell("umask 022; " + DevServerBinary() + " init " + fresh.string() + " >/dev/null").exitCode,
            0);
  int files = 0;
  // Both folders are walked recursively; only regular files count, and each must have no group or
  // other permission bit.
  for (const fs::path& root : {demo, fresh})
    for (const auto& e : fs::recursive_directory_iterator(root)) {
      if (!e.is_regular_file()) continue;
      ++files;
      const auto others = fs::perms::group_all | fs::perms::others_all;
      EXPECT_EQ(e.status().permissions() & others, fs::perms::none) << e.path();
    }
  // Guards against a pass with nothing checked: the walk must find more than four files across the
  // two folders.
  EXPECT_GT(files, 4);
}

TEST_F(DevServerTest, AnotherSecureKeyIsNotListenedToAndTheServerGoesOn) {
  Start();
  // This Admin is built with a key other than the server's, so the server never answers it and
  // LoginWith reports that the server is not listening.
  Admin stranger(server->Port(), "not-the-key");
  EXPECT_EQ(ErrorOf([&] { stranger.LoginWith(""); }), "Login: Server not listening.");
  // Bytes that are not TLS at all, then a hang-up.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(server->Port()));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // sizeof junk includes the terminating NUL, so one byte past the five-byte body is also sent.
  const char junk[] = "POST /sshdmgr HTTP/1.1\r\nContent-Length: 5\r\n\r\n\x01\x02\x03\x04\x05";
  // MSG_NOSIGNAL keeps a closed connection from raising SIGPIPE in the test process.
  ASSERT_GT(::send(fd, junk, sizeof junk, MSG_NOSIGNAL), 0);
  ::close(fd);
  // A fresh client that can still log in shows the server survived both bad connections.
  EXPECT_TRUE(Admin(server->Port()).LoginWith(""));
}

TEST_F(DevServerTest, UnknownFunctionsAndWronglyTypedParametersAreAnsweredWithAnException) {
  Start();
  // A bare ClientModule that never logs in sends raw calls, so the server's own error texts come
  // back as Exception results.
  mgmt::ClientModule m(
      mgmt::TransportSettings::ForCommandLine("127.0.0.1", static_cast<uint32_t>(server->Port())));
  // A function name the server does not offer.
  const auto unknown = m.Execute(mgmt::RtcCall("FormatDisk"));
  ASSERT_EQ(unknown.Kind(), mgmt::RtcKind::Exception);
  EXPECT_EQ(unknown.ExceptionText(), "Unknown function \"FormatDisk\".");
  mgmt::RtcCall login("Login");
  // Passwd is sent as an integer instead of text, which triggers the parameter type check.
  login.SetInteger("Passwd", 42);
  const auto typed = m.Execute(login);
  ASSERT_EQ(typed.Kind(), mgmt::RtcKind::Exception);
  EXPECT_EQ(typed.ExceptionText(), "Parameter \"Passwd\" of \"Login\" must be a text.");
  // A Login call with no Passwd at all is also an exception; the test checks only its kind, not
  // its text.
  const auto missing = m.Execute(mgmt::RtcCall("Login"));
  ASSERT_EQ(missing.Kind(), mgmt::RtcKind::Exception);
  // GetLatestVer exists only when the server is told what to answer.
  EXPECT_EQ(m.Execute(mgmt::RtcCall("GetLatestVer")).Kind(), mgmt::RtcKind::Exception);
}

TEST_F(DevServerTest, VersionsAreWhatTheCommandLineSays) {
  Start();
  {
    // The inner scope ends this admin session before Start runs again with new arguments.
    auto a = LoggedInAdmin();
    // With no --version argument, the server reports the program's own version.
    EXPECT_EQ(a->funx.GetVersion().bytes, platform::ProgramVersion());
  }
  // The server started again with these arguments must return the given strings unchanged.
  Start({"--version", "5.3.4.144", "--latest-version", "5.3.4.143"});
  auto a = LoggedInAdmin();
  EXPECT_EQ(a->funx.GetVersion().bytes, "5.3.4.144");
  // The update service's function needs no login.
  mgmt::ClientModule m(
      mgmt::TransportSettings::ForCommandLine("127.0.0.1", static_cast<uint32_t>(server->Port())));
  // Sent through a module that never called Login.
  const auto latest = m.Execute(mgmt::RtcCall("GetLatestVer"));
  ASSERT_EQ(latest.Kind(), mgmt::RtcKind::String);
  EXPECT_EQ(latest.AsByteString().bytes, "5.3.4.143");
}

TEST_F(DevServerTest, TarpitHoldsAnAddressAfterMaxTriesUntilEmptied) {
  Start();
  auto admin = LoggedInAdmin();
  model::TSSHDConfig conf;
  conf.SetFromXML(admin->funx.GetConf());
  // With MaxTries 3, the third failed login from an address puts that address in the tarpit.
  conf.SetMaxTries(3);
  conf.SetTarpitDelay(0);  // held until emptied
  ASSERT_TRUE(admin->funx.SetConf(conf.AsXML()));

  Admin intruder(server->Port());
  // Three wrong passwords from one client. The admin session, logged in before this, is what later
  // lifts the hold.
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(intruder.LoginWith("guess" + std::to_string(i)));
  // Held now: even the right password is refused, for logins and command-line calls alike.
  EXPECT_EQ(ErrorOf([&] { intruder.LoginWith(""); }),
            "Too many failed logins from this address; try again later.");
  mgmt::RtcCall cli("clideluser");
  // clideluser carries its own MD5 password hash. The empty password's hash matches the fresh
  // configuration, so the refusal comes from the tarpit and not from a wrong password.
  cli.SetByteString("passhash", {mgmt::MD5Hex("")}).SetWideString("uname", "nobody");
  const auto held = intruder.module.Execute(cli);
  ASSERT_EQ(held.Kind(), mgmt::RtcKind::Record);
  // Command-line calls report a refusal inside a Record, with result false and the reason as text
  // in resinfo, rather than as an Exception.
  EXPECT_FALSE(held.AsRecord().Find("result")->AsBoolean());
  EXPECT_EQ(held.AsRecord().FieldAsWideString("resinfo"),
            "too many failed logins from this address; try again later");

  // A session logged in before keeps working and can release every address.
  EXPECT_TRUE(admin->funx.EmptyTarpit());
  EXPECT_TRUE(intruder.LoginWith(""));
  const std::string log = admin->funx.GetLog().bytes;
  // The log must hold entries tagged {350} and {431}; the test checks only that both tags appear.
  EXPECT_NE(log.find("{350}"), std::string::npos) << log;
  EXPECT_NE(log.find("{431}"), std::string::npos) << log;
}

TEST_F(DevServerTest, ConfigurationRoundTripsAndANewPasswordTakesEffectAtOnce) {
  Start();
  auto a = LoggedInAdmin();
  const std::string initial = a->funx.GetConf();
  // The newly created configuration is served exactly as the file in the data folder holds it.
  EXPECT_EQ(initial, ReadFile(data / "sshdconf.xml"));

  model::TSSHDConfig conf;
  conf.SetFromXML(initial);
  // The banner mixes a non-ASCII UTF-8 character with the XML special characters <, >, & and the
  // double quote, which tests both escaping and code-page conversion.
  conf.SetBanner("Caf\xC3\xA9 <north> & \"south\"");
  conf.SetServerKeyFile("C:\\ProgramData\\Wardmere\\host.key");
  conf.SetAllowedIPs("192.168.1.0/255.255.255.0,10.0.0.1");
  conf.EventHandlers()->OnAuthPwd()->SetLines({"C:\\scripts\\a.cmd", "C:\\scripts\\b.cmd"});
  // Putting the hash into the document changes the administrator password as soon as SetConf
  // stores it.
  conf.SetAdminPassHash(mgmt::MD5Hex("s3cret"));
  ASSERT_TRUE(a->funx.SetConf(conf.AsXML()));
  // The document is served back exactly as it was sent; on disk it is the same text converted to
  // the ANSI code page.
  EXPECT_EQ(a->funx.GetConf(), conf.AsXML());
  EXPECT_EQ(ReadFile(data / "sshdconf.xml"), platform::Utf8ToAnsiXml(conf.AsXML()).bytes);  // ANSI on disk

  // On fresh connections, the empty password that worked until now is refused and the new password
  // is accepted.
  EXPECT_FALSE(Admin(server->Port()).LoginWith(""));
  EXPECT_TRUE(Admin(server->Port()).LoginWith("s3cret"));
  // A document is the whole configuration: what it leaves out (an emptied address list, say) is back
  // at its default, except the stored password hash, which stays.
  ASSERT_TRUE(a->funx.SetConf("<?xml version=\"1.0\"?><SSHDConfig><Port>2222</Port></SSHDConfig>"));
  model::TSSHDConfig sparse;
  sparse.SetFromXML(a->funx.GetConf());
  EXPECT_EQ(sparse.Port(), 2222);
  EXPECT_EQ(sparse.Banner(), model::TSSHDConfig().Banner());
  EXPECT_EQ(sparse.AllowedIPs(), "");
  EXPECT_EQ(sparse.ServerKeyFile(), "");
  EXPECT_EQ(sparse.AdminPassHash(), mgmt::MD5Hex("s3cret"));
  // conf is rebuilt from the sparse document, so it matches what the restarted server must serve.
  conf.ResetToDefaults();
  conf.SetFromXML(sparse.AsXML());

  // Stored means stored: a restarted server serves the same document.
  Start();
  // After the restart, the password set above still applies.
  auto again = LoggedInAdmin("s3cret");
  EXPECT_EQ(again->funx.GetConf(), conf.AsXML());
}

TEST_F(DevServerTest, DocumentsThatDoNotReadAreRefusedAndNothingStoredChanges) {
  Start();
  auto a = LoggedInAdmin();
  // Snapshots of both stored files, compared byte for byte once every refused document has been
  // sent.
  const std::string conf0 = ReadFile(data / "sshdconf.xml");
  const std::string users0 = ReadFile(data / "users.xml");
  const std::string bad[] = {
      "",
      "not xml at all",
      "<SSHDConfig><Port>22</Port>",                       // unterminated
      "<SSHDConfig><Port>twenty-two</Port></SSHDConfig>",  // not a number
      "<SSHDConfig><ConnDelay>1,5</ConnDelay></SSHDConfig>",
      "<SSHDUserCfg><Users>(TSSHUserCollection)</Users></SSHDUserCfg>",  // the other document
  };
  for (const auto& doc : bad) {
    // Each malformed document, or one with the wrong root, must fail with this prefix; a failing
    // case does not stop the loop.
    EXPECT_TRUE(ErrorOf([&] { a->funx.SetConf(doc); }).starts_with("The configuration was not stored"))
        << doc;
  }
  using namespace std::string_literals;
  // Texts XML cannot carry, raw or as references, and documents that only read up to a NUL.
  const std::string unstorable[] = {
      "<SSHDConfig/>\0garbage"s,
      "<SSHDConfig><Banner>a\0b</Banner></SSHDConfig>"s,
      "<SSHDConfig><Banner>a&#1;b</Banner></SSHDConfig>",
      "<SSHDConfig><LogPath>C:\\\x1B"
      "logs</LogPath></SSHDConfig>",
  };
  // The s-suffixed literals keep their embedded NUL, so the server receives more bytes than a C
  // string would carry; each document must still be refused with the same prefix.
  for (const auto& doc : unstorable) {
    EXPECT_TRUE(ErrorOf([&] { a->funx.SetConf(doc); }).starts_with("The configuration was not stored"))
        << testing::PrintToString(doc);
  }
  // SetUsers answers false rather than with error text. The cases include an embedded NUL, bad
  // character references, a non-numeric AuthTypes, an unreadable property list, a configuration
  // document and text that is not XML.
  const std::string badUsers[] = {
      "<SSHDUserCfg/>\0<SSHDConfig/>"s,
      "<SSHDUserCfg><Users>(TSSHUserCollection)<U><Description>a&#2;b</Description></U></Users></"
      "SSHDUserCfg>",
      "<SSHDUserCfg><Users>(TSSHUserCollection)<U><HomeDir>C:\\&#xFFFE;</HomeDir></U></Users></SSHDUserCfg>",
      "<SSHDUserCfg><Users>(TSSHUserCollection)<U><AuthTypes>x</AuthTypes></U></Users></SSHDUserCfg>",
      "<SSHDUserCfg><Users>(TSSHUserCollection)<U><EventHandlers>(TSSHEventHandlers)<OnAuthPKI>(TStringList)"
      "<DefinedProperties>!!!</DefinedProperties></OnAuthPKI></EventHandlers></U></Users></SSHDUserCfg>",
      "<SSHDConfig/>",
      "<<<",
  };
  for (const auto& doc : badUsers) EXPECT_FALSE(a->funx.SetUsers(doc)) << testing::PrintToString(doc);
  // Neither the files on disk nor what the server serves have changed; the served documents are
  // the stored ANSI text converted to UTF-8.
  EXPECT_EQ(ReadFile(data / "sshdconf.xml"), conf0);
  EXPECT_EQ(ReadFile(data / "users.xml"), users0);
  EXPECT_EQ(a->funx.GetConf(), platform::AnsiToUtf8(conf0));
  EXPECT_EQ(a->funx.GetUsers(), platform::AnsiToUtf8(users0));
  // The data folder still serves after a restart.
  Start();
  // The restarted server reloads the untouched files.
  EXPECT_EQ(LoggedInAdmin()->funx.GetUsers(), platform::AnsiToUtf8(users0));
}

TEST_F(DevServerTest, AStoreThatCannotBeWrittenChangesNothingTheServerServes) {
  Start();
  auto a = LoggedInAdmin();
  const std::string users0 = a->funx.GetUsers(), conf0 = a->funx.GetConf();
  // A folder where the documents should be: the atomic rename over them fails.
  for (const char* f : {"users.xml", "sshdconf.xml"}) {
    // The originals are kept as .saved and moved back later in the test.
    fs::rename(data / f, data / (std::string(f) + ".saved"));
    fs::create_directory(data / f);
  }
  model::TSSHUserCfg users;
  users.Users()->Add().SetUsername("eve");
  EXPECT_FALSE(a->funx.SetUsers(users.AsXML()));
  // The refused store leaves the served user list as it was.
  EXPECT_EQ(a->funx.GetUsers(), users0);
  EXPECT_EQ(ErrorOf([&] { a->funx.SetConf("<SSHDConfig><Port>23</Port></SSHDConfig>"); }),
            "The configuration was not stored: the server could not write it.");
  EXPECT_EQ(a->funx.GetConf(), conf0);
  // A command-line key pair whose user cannot be stored leaves no key file behind.
  fs::create_directories(Sandbox() / "C" / "k");
  // Restores both documents so that the server can store again before the next failure is set up.
  for (const char* f : {"users.xml", "sshdconf.xml"}) {
    fs::remove(data / f);
    fs::rename(data / (std::string(f) + ".saved"), data / f);
  }
  ASSERT_TRUE(a->funx.SetUsers(users.AsXML()));  // the server works again
  // This time only the user database is made unwritable.
  fs::rename(data / "users.xml", data / "users.xml.saved");
  fs::create_directory(data / "users.xml");
  // Parameters: the empty password's hash, the user just added, a key named k saved to
  // C:\k\eve.ppk inside the sandbox, 1024 bits and an empty passphrase.
  mgmt::RtcCall pk("cliaddpk");
  pk.SetByteString("passhash", {mgmt::MD5Hex("")})
      .SetWideString("uname", "eve")
      .SetWideString("pkname", "k")
      .SetWideString("pksaveto", "C:\\k\\eve.ppk")
      .SetInteger("pkbits", 1024)
      .SetByteString("pkpass", {""});
  const auto r = a->module.Execute(pk);
  ASSERT_EQ(r.Kind(), mgmt::RtcKind::Record);
  EXPECT_EQ(r.AsRecord().FieldAsWideString("resinfo"), "the user database could not be stored");
  EXPECT_FALSE(fs::exists(Sandbox() / "C" / "k" / "eve.ppk"));
  // Puts the user database back in place.
  fs::remove(data / "users.xml");
  fs::rename(data / "users.xml.saved", data / "users.xml");
}

TEST_F(DevServerTest, UsersRoundTrip) {
  Start();
  auto a = LoggedInAdmin();
  model::TSSHUserCfg users;
  // One user with every field group filled, including a virtual folder and an event handler line,
  // and a second user with only a name.
  auto& alice = users.Users()->Add();
  alice.SetUsername("alice");
  alice.SetDescription("Zo\xC3\xAB's account");
  alice.SetHomeDir("C:\\Users\\alice");
  alice.SetPassword("pw");
  alice.SetAuthTypes(6);
  alice.Permissions()->SetcanGetFile(true);
  auto& vf = alice.VirtualFolders()->Add();
  vf.SetVirtualDir("pub");
  vf.SetActualDir("D:\\pub");
  alice.EventHandlers()->OnFileUploaded()->SetLines({"C:\\scripts\\scan.cmd"});
  users.Users()->Add().SetUsername("bob");
  ASSERT_TRUE(a->funx.SetUsers(users.AsXML()));
  // The stored list is served back exactly, and on disk it is the same text converted to ANSI.
  EXPECT_EQ(a->funx.GetUsers(), users.AsXML());
  EXPECT_EQ(ReadFile(data / "users.xml"), platform::Utf8ToAnsiXml(users.AsXML()).bytes);
  // An empty user list is a list too.
  model::TSSHUserCfg none;
  // An empty user list is stored and served back exactly as well.
  ASSERT_TRUE(a->funx.SetUsers(none.AsXML()));
  EXPECT_EQ(a->funx.GetUsers(), none.AsXML());
}

// The console's path: documents go out in the code page with references for what it cannot hold, and
// every text comes back the same, from the running server and after a restart.
TEST_F(DevServerTest, TextsFromEveryScriptSurviveStoresAndARestart) {
  // Names in UTF-8, each used as the username, the description and the home folder of one user.
  const std::string names[] = {
      "\xC5\x81ukasz",                                             // Polish
      "?ukasz",                                                    // not the same user
      "\xCE\x95\xCE\xBB\xCE\xAD\xCE\xBD\xCE\xB7",                  // Greek
      "\xD0\x94\xD0\xBC\xD0\xB8\xD1\x82\xD1\x80\xD0\xB8\xD0\xB9",  // Cyrillic
      "\xE5\xB1\xB1\xE7\x94\xB0",                                  // CJK
      "fan\xF0\x9F\x99\x82",                                       // emoji
      "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D",                  // undefined in Windows-1252
  };
  Start();
  auto a = LoggedInAdmin();
  model::TSSHUserCfg users;
  for (const auto& n : names) {
    auto& u = users.Users()->Add();
    u.SetUsername(n);
    u.SetDescription("about " + n);
    u.SetHomeDir("C:\\Users\\" + n);
  }
  model::TSSHDConfig conf;
  conf.SetFromXML(a->funx.GetConf());
  // The banner combines three of the names, so the configuration document carries non-ASCII text
  // too.
  conf.SetBanner("Witaj " + names[0] + " " + names[4] + " " + names[5]);
  ASSERT_TRUE(a->funx.SetUsers(users.AsXML()));
  ASSERT_TRUE(a->funx.SetConf(conf.AsXML()));
  // On disk, the character the code page cannot hold is stored as the numeric reference &#321;.
  EXPECT_NE(ReadFile(data / "users.xml").find("<Username>&#321;ukasz</Username>"), std::string::npos);

  // Round 0 uses the session that stored the documents. Round 1 restarts the server and logs in
  // again, so both the copy held in memory and the reloaded copy are checked.
  for (int round = 0; round < 2; ++round) {
    if (round == 1) Start();
    // a is moved into admin in round 0 and not used after that.
    auto admin = round == 0 ? std::move(a) : LoggedInAdmin();
    model::TSSHUserCfg served;
    served.SetFromXML(admin->funx.GetUsers());
    // The served list is compared after reading it back through TSSHUserCfg, so the check covers
    // its content rather than the server's exact bytes.
    EXPECT_EQ(served.AsXML(), users.AsXML()) << "round " << round;
    model::TSSHDConfig servedConf;
    servedConf.SetFromXML(admin->funx.GetConf());
    EXPECT_EQ(servedConf.Banner(), conf.Banner()) << "round " << round;
  }
  model::TSSHUserCfg onDisk;
  // Last, the file itself must load into the same user list.
  ASSERT_TRUE(onDisk.LoadFromFile(data / "users.xml"));
  EXPECT_EQ(onDisk.AsXML(), users.AsXML());
}

TEST_F(DevServerTest, BrowseWalksTheSandboxAndRefusesEveryEscape) {
  // The drive folders C and D are created under Sandbox() before Start, so the server sees them.
  const fs::path c = Sandbox() / "C";
  fs::create_directories(c / "Users" / "alice" / "Docs");
  WriteFile(c / "Users" / "alice" / "id.pub", "k");
  WriteFile(c / "Users" / "alice" / "notes.txt", "n");
  fs::create_directories(Sandbox() / "D");
  WriteFile(tmp.path / "secret.txt", "s");
  // A link inside the sandbox that points to a file outside it; Browse must refuse it.
  fs::create_symlink(tmp.path / "secret.txt", c / "Users" / "alice" / "link.txt");
  Start();
  auto a = LoggedInAdmin();

  // %DRIVES% lists the drive folders that exist, separated by commas.
  const auto& drives = a->funx.Browse("%DRIVES%", "*");
  EXPECT_EQ(drives.FieldAsWideString("drives"), "C:\\,D:\\");
  const auto& start = a->funx.Browse("%PROGDATA%", "*");
  EXPECT_EQ(start.FieldAsWideString("realpath"), "C:\\ProgramData\\Wardmere\\");
  EXPECT_EQ(start.FieldAsWideString("drives"), "");
  const auto& root = a->funx.Browse("C:\\", "*");
  // Entries are full Windows paths separated by CR LF.
  EXPECT_EQ(root.FieldAsWideString("folders"), "C:\\ProgramData\r\nC:\\Users");
  // The filter holds several patterns separated by ';'; path and patterns both match without
  // regard to case.
  const auto& alice = a->funx.Browse("c:\\users\\ALICE\\", "*.pub;*.txt");
  EXPECT_EQ(alice.FieldAsWideString("realpath"), "C:\\Users\\alice\\");
  EXPECT_EQ(alice.FieldAsWideString("folders"), "C:\\Users\\alice\\Docs");
  EXPECT_EQ(alice.FieldAsWideString("files"), "C:\\Users\\alice\\id.pub\r\nC:\\Users\\alice\\notes.txt");

  const std::string escapes[] = {
      "C:\\..\\..\\..\\etc",
      "C:/../../etc",
      "..\\..",
      "/etc",
      "\\\\localhost\\c$\\",
      "\\\\?\\C:\\Windows",
      "\\\\.\\PhysicalDrive0",
      "E:\\",
      "C:\\Users\\alice\\link.txt",
      "C:\\AUX",
      "C:\\Users\\con.txt",
      "C:\\Users\\alice\\notes.txt:stream",
      "C:Users",
      std::string("C:\\Users\0..\\", 11),
  };
  // Any of the three refusal texts is accepted; what matters is that none of these paths gives a
  // listing.
  for (const auto& p : escapes) {
    const std::string err = ErrorOf([&] { a->funx.Browse(p, "*"); });
    EXPECT_TRUE(err.starts_with("Path refused") || err.starts_with("Path not found") ||
                err.starts_with("Drive"))
        << p << " -> " << err;
  }
  // The session survives its refusals.
  EXPECT_EQ(a->funx.Browse("C:\\Users", "*").FieldAsWideString("realpath"), "C:\\Users\\");
  // A folder that does not exist, or a file, lists the nearest folder that does.
  EXPECT_EQ(a->funx.Browse("C:\\Users\\alice\\gone\\deeper\\", "*").FieldAsWideString("realpath"),
            "C:\\Users\\alice\\");
  EXPECT_EQ(a->funx.Browse("C:\\Users\\alice\\notes.txt", "*").FieldAsWideString("realpath"),
            "C:\\Users\\alice\\");
  // D holds no entry named "nothing", so the drive root is listed.
  EXPECT_EQ(a->funx.Browse("D:\\nothing", "*").FieldAsWideString("realpath"), "D:\\");
}

TEST_F(DevServerTest, NewSrvKeyWritesAKeyAndKeepsTheOldOneAsBak) {
  Start();
  auto a = LoggedInAdmin();
  // NewSrvKey returns 1 when it writes no key and 0 when it writes one.
  EXPECT_EQ(a->funx.NewSrvKey(1), 1);  // no key file configured yet
  model::TSSHDConfig conf;
  conf.SetFromXML(a->funx.GetConf());
  conf.SetServerKeyFile("C:\\..\\..\\outside_key");
  ASSERT_TRUE(a->funx.SetConf(conf.AsXML()));
  EXPECT_EQ(a->funx.NewSrvKey(0), 1);  // a key file outside the sandbox is never written
  conf.SetServerKeyFile("C:\\ProgramData\\Wardmere\\ssh_host_rsa_key");
  ASSERT_TRUE(a->funx.SetConf(conf.AsXML()));
  // 3 and -1 are refused as sizes, while 0, 1 and 2 give 1024, 2048 and 4096 bits below.
  EXPECT_EQ(a->funx.NewSrvKey(3), 1);
  EXPECT_EQ(a->funx.NewSrvKey(-1), 1);

  const fs::path key = Sandbox() / "C" / "ProgramData" / "Wardmere" / "ssh_host_rsa_key";
  const fs::path bak = key.string() + ".bak";
  // ssh-keygen -l prints the key size first, so the text before the first blank is the bit count;
  // on failure the lambda returns the command's output for the message.
  auto bitsOf = [](const fs::path& f) {
    const auto r = RunShell("ssh-keygen -l -f '" + f.string() + "' 2>&1");
    return r.exitCode == 0 ? r.out.substr(0, r.out.find(' ')) : "error: " + r.out;
  };
  ASSERT_EQ(a->funx.NewSrvKey(0), 0);
  // The first key has nothing to back up, so no .bak file appears.
  EXPECT_FALSE(fs::exists(bak));
  EXPECT_EQ(bitsOf(key), "1024");
  EXPECT_EQ(fs::status(key).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  const std::string first = ReadFile(key);

  ASSERT_EQ(a->funx.NewSrvKey(1), 0);
  // Each new key first moves the previous one to .bak: the 1024-bit key is kept there and replaced
  // by a 2048-bit key.
  EXPECT_EQ(ReadFile(bak), first);
  EXPECT_EQ(bitsOf(key), "2048");
  // ssh-keygen reads the private key (it refuses one that others could read).
  EXPECT_EQ(RunShell("ssh-keygen -y -f '" + key.string() + "' >/dev/null 2>&1").exitCode, 0);

  ASSERT_EQ(a->funx.NewSrvKey(2), 0);
  EXPECT_EQ(bitsOf(key), "4096");
  // Only one backup is kept: it now holds the 2048-bit key, not the first one.
  EXPECT_EQ(bitsOf(bak), "2048");
}

TEST_F(DevServerTest, GetLogGivesEachSessionTheLinesSinceItsLastReadAndFollowsAFeed) {
  const fs::path feed = tmp.path / "server.log";
  // A line already in the feed before the server starts must not be delivered; only lines appended
  // later are.
  WriteFile(feed, "2024-01-01 00:00:00 {226} an old line\r\n");
  Start({"--log-feed", feed.string()});
  auto a = LoggedInAdmin();
  const std::string first = a->funx.GetLog().bytes;
  EXPECT_NE(first.find("{230} Administrator logged in"), std::string::npos) << first;
  EXPECT_EQ(first.find("old line"), std::string::npos);
  // A second read with nothing new returns empty text.
  EXPECT_EQ(a->funx.GetLog().bytes, "");

  auto b = LoggedInAdmin();
  ASSERT_TRUE(b->funx.SetUsers(model::TSSHUserCfg().AsXML()));
  // a reads only what happened since its own last read, which is the second session's login and
  // store.
  const std::string second = a->funx.GetLog().bytes;  // b's login and store, nothing before
  // find equals rfind only when {230} appears at most once, so a's own login line is not delivered
  // again.
  EXPECT_EQ(second.find("{230}"), second.rfind("{230}"));
  EXPECT_NE(second.find("{250} User database stored"), std::string::npos) << second;

  AppendFile(feed, "2024-01-01 00:00:01 {530} Login failed for user root\r\n");
  std::string fed;
  // Polls up to 100 times at 50 ms, about five seconds in all, and keeps every chunk until the
  // appended line arrives.
  for (int i = 0; i < 100 && fed.find("{530}") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    fed += a->funx.GetLog().bytes;
  }
  EXPECT_NE(fed.find("2024-01-01 00:00:01 {530} Login failed for user root\r\n"), std::string::npos) << fed;
}

TEST_F(DevServerTest, ConcurrentStoresNeverLoseOrInterleaveUpdates) {
  Start();
  // Eight clients each add five distinct users, so exactly 40 users must end up stored.
  constexpr int kClients = 8, kEach = 5;
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < kClients; ++t) {
    // Each thread has its own ClientModule; command-line calls carry the password hash themselves,
    // so no Login is needed.
    threads.emplace_back([&, t] {
      mgmt::ClientModule m(
          mgmt::TransportSettings::ForCommandLine("127.0.0.1", static_cast<uint32_t>(server->Port())));
      for (int i = 0; i < kEach; ++i) {
        mgmt::RtcCall c("cliadduser");
        c.SetByteString("passhash", {mgmt::MD5Hex("")})
            .SetWideString("uname", "u" + std::to_string(t) + "_" + std::to_string(i))
            .SetWideString("hdir", "C:\\Users\\x");
        const auto r = m.Execute(c);
        // An answer that is not a Record, or a false result, counts as a failure; failures is
        // atomic because every thread updates it.
        if (r.Kind() != mgmt::RtcKind::Record || !r.AsRecord().Find("result")->AsBoolean()) ++failures;
      }
    });
  }
  auto a = LoggedInAdmin();
  // GetUsers calls made while the writers run; their results are discarded.
  for (int i = 0; i < 10; ++i) a->funx.GetUsers();  // readers alongside the writers
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures, 0);
  model::TSSHUserCfg stored;
  ASSERT_TRUE(stored.LoadFromFile(data / "users.xml"));
  EXPECT_EQ(stored.Users()->Count(), kClients * kEach);
  // The list the server serves must match the file, so memory and disk agree after the concurrent
  // stores.
  EXPECT_EQ(a->funx.GetUsers(), stored.AsXML());
}

TEST_F(DevServerTest, KillNineDuringStoresLeavesEveryFileWhole) {
  // Two user databases of different sizes stored over and over; whichever store a SIGKILL interrupts,
  // the file on disk is one of them, whole.
  model::TSSHUserCfg small, large;
  // The two sizes differ widely, so a torn or half-written file matches neither complete document.
  for (int i = 0; i < 50; ++i) small.Users()->Add().SetUsername("s" + std::to_string(i));
  for (int i = 0; i < 2000; ++i) large.Users()->Add().SetUsername("l" + std::to_string(i));
  const std::string smallXml = small.AsXML(), largeXml = large.AsXML(),
                    initial = ReadFile(data / "users.xml");
  for (int round = 0; round < 3; ++round) {
    Start();
    std::atomic<bool> stop{false};
    std::thread writer([&] {
      try {
        auto a = LoggedInAdmin();
        // Alternates small and large until stop is set; the exception raised when the server dies
        // also ends the loop.
        for (int i = 0; !stop; ++i) a->funx.SetUsers(i % 2 ? largeXml : smallXml);
      } catch (const std::exception&) {  // the server died under us, as planned
      }
    });
    // The kill comes 150, 250 and 350 ms in over the three rounds, at different points of the
    // store cycle.
    std::this_thread::sleep_for(std::chrono::milliseconds(150 + 100 * round));
    server->Kill(SIGKILL);
    stop = true;
    writer.join();
    // The ANSI file is converted before it is compared with the UTF-8 documents; the file as it
    // was before any store also counts as whole.
    const std::string onDisk = platform::AnsiToUtf8(ReadFile(data / "users.xml"));
    EXPECT_TRUE(onDisk == smallXml || onDisk == largeXml || onDisk == platform::AnsiToUtf8(initial))
        << "round " << round << ": " << onDisk.size() << " bytes";
  }
  // The next start clears the interrupted writes' temporary files.
  Start();
  // Only the top-level entries of the data folder are checked.
  for (const auto& e : fs::directory_iterator(data)) EXPECT_FALSE(e.path().extension() == ".tmp") << e.path();
}

}  // namespace

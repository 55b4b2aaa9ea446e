// The server configuration and its event-script lists.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <thread>

#include "model/UConfig3.h"
#include "platform/CodePage.h"
#include "platform/FileIO.h"
#include "tests/model/TestUtil.h"

namespace ward::model {
namespace {

using test::Fixture;

// Each test sets the ANSI code page to WINDOWS-1252 first, so the byte expectations in
// FilesAreInTheAnsiCodePage hold whatever the host's setting is.
class ModelConfig : public ::testing::Test {
 protected:
  void SetUp() override { platform::SetAnsiCodePage("WINDOWS-1252"); }
};

// The golden fixture is the byte-exact document of a default object;
// ResetToDefaultsForgetsThePreviousServer and FilesAreInTheAnsiCodePage compare against the same
// file, so a changed default means updating it once.
TEST_F(ModelConfig, NewObjectWritesTheGoldenDocument) {
  TSSHDConfig cfg;
  EXPECT_EQ(cfg.AsXML(), Fixture("new-config.xml"));
}

TEST_F(ModelConfig, SettersApplyTheirRules) {
  // kMax is what MaxConn and MaxSubConn report when given zero or a negative count.
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  // The default delay is the float 0.2f widened to double, because a plain 0.2 double differs from
  // it in the low bits and EXPECT_EQ would fail.
  const double kDefaultDelay = static_cast<double>(0.2f);
  using Set = std::function<void(TSSHDConfig&)>;
  using Get = std::function<double(const TSSHDConfig&)>;
  const Get port = [](const TSSHDConfig& c) { return c.Port(); };
  const Get maxConn = [](const TSSHDConfig& c) { return c.MaxConn(); };
  const Get maxSub = [](const TSSHDConfig& c) { return c.MaxSubConn(); };
  const Get delay = [](const TSSHDConfig& c) { return c.ConnDelay(); };
  const Get tries = [](const TSSHDConfig& c) { return c.MaxTries(); };
  const Get tarpit = [](const TSSHDConfig& c) { return c.TarpitDelay(); };
  // Each getter is read as a double so integer and float properties share one table; the cases
  // that set a valid value first show what a rejected value does: Port keeps the held 2222, while
  // ConnDelay 120.01 falls back to 0.2 rather than the held 5, MaxTries 0 falls to 5 rather than
  // 9, and TarpitDelay -1 falls to 10 rather than 0.
  const struct {
    const char* what;
    Set set;
    Get get;
    double expected;
  } cases[] = {
      {"Port 65535", [](auto& c) { c.SetPort(65535); }, port, 65535},
      {"Port 1", [](auto& c) { c.SetPort(1); }, port, 1},
      {"Port 0 keeps", [](auto& c) { c.SetPort(2222), c.SetPort(0); }, port, 2222},
      {"Port 65536 keeps", [](auto& c) { c.SetPort(2222), c.SetPort(65536); }, port, 2222},
      {"Port -5 keeps", [](auto& c) { c.SetPort(-5); }, port, 22},
      {"MaxConn 0", [](auto& c) { c.SetMaxConn(0); }, maxConn, kMax},
      {"MaxConn -3", [](auto& c) { c.SetMaxConn(-3); }, maxConn, kMax},
      {"MaxConn max", [](auto& c) { c.SetMaxConn(kMax); }, maxConn, kMax},
      {"MaxConn max-1", [](auto& c) { c.SetMaxConn(kMax - 1); }, maxConn, kMax - 1},
      {"MaxConn 5", [](auto& c) { c.SetMaxConn(5); }, maxConn, 5},
      {"MaxSubConn 0", [](auto& c) { c.SetMaxSubConn(0); }, maxSub, kMax},
      {"MaxSubConn 7", [](auto& c) { c.SetMaxSubConn(7); }, maxSub, 7},
      {"ConnDelay 120", [](auto& c) { c.SetConnDelay(120); }, delay, 120},
      {"ConnDelay 0", [](auto& c) { c.SetConnDelay(0); }, delay, 0},
      {"ConnDelay 60.5", [](auto& c) { c.SetConnDelay(60.5f); }, delay, 60.5},
      {"ConnDelay 120.01", [](auto& c) { c.SetConnDelay(5), c.SetConnDelay(120.01f); }, delay, kDefaultDelay},
      {"ConnDelay -0.5", [](auto& c) { c.SetConnDelay(5), c.SetConnDelay(-0.5f); }, delay, kDefaultDelay},
      {"ConnDelay NaN", [](auto& c) { c.SetConnDelay(5), c.SetConnDelay(std::nanf("")); }, delay,
       kDefaultDelay},
      {"MaxTries 0", [](auto& c) { c.SetMaxTries(9), c.SetMaxTries(0); }, tries, 5},
      {"MaxTries -2", [](auto& c) { c.SetMaxTries(-2); }, tries, 5},
      {"MaxTries 1", [](auto& c) { c.SetMaxTries(1); }, tries, 1},
      {"TarpitDelay 0", [](auto& c) { c.SetTarpitDelay(0); }, tarpit, 0},
      {"TarpitDelay -1", [](auto& c) { c.SetTarpitDelay(0), c.SetTarpitDelay(-1); }, tarpit, 10},
  };
  // A fresh object per case keeps one case's setter from leaking into the next.
  for (const auto& c : cases) {
    TSSHDConfig cfg;
    c.set(cfg);
    EXPECT_EQ(c.get(cfg), c.expected) << c.what;
  }
}

// Loading must apply the setter rules: Port 70000 is refused and 2222 stays, MaxConn 0 becomes the
// int32 maximum, ConnDelay 500 is above 120 and becomes 0.2f, TarpitDelay -4 becomes 10.
TEST_F(ModelConfig, LoadedValuesGoThroughTheSetters) {
  TSSHDConfig cfg;
  cfg.SetPort(2222);
  cfg.SetFromXML(
      "<SSHDConfig><Port>70000</Port><MaxConn>0</MaxConn><ConnDelay>500</ConnDelay>"
      "<TarpitDelay>-4</TarpitDelay></SSHDConfig>");
  EXPECT_EQ(cfg.Port(), 2222);
  EXPECT_EQ(cfg.MaxConn(), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(cfg.ConnDelay(), 0.2f);
  EXPECT_EQ(cfg.TarpitDelay(), 10);
}

// Every property gets a non-default value, including text with <, &, and quotes and paths with
// backslashes, so escaping and all elements are exercised.
TEST_F(ModelConfig, EveryPropertySurvivesAWriteAndARead) {
  TSSHDConfig a;
  a.SetBindIP("10.0.0.1");
  a.SetPort(2200);
  a.SetTimeout(300);
  a.SetOverrideTimeout(true);
  a.SetBanner("<Wardmere> & \"friends\"");
  a.SetLogPath("d:\\logs\\");
  a.SetServerKeyFile("c:\\keys\\host.key");
  a.SetLogDetail(ldDebug);
  a.SetMaxConn(50);
  a.SetMaxSubConn(4);
  a.SetAllowedIPs("192.168.1.10,192.168.1.0/255.255.255.0");
  a.SetConnDelay(1.5f);
  a.SetMaxTries(3);
  a.SetTarpitDelay(0);
  a.SetAllowedFwd("127.0.0.1");
  a.SetConfigFileGeneration(5);
  a.SetAdminIP("127.0.0.1");
  a.SetAdminPort(44381);
  a.SetAdminPassHash("5f4dcc3b5aa765d61d8327deb882cf99");
  a.SetZCompress(true);
  a.SetSFTPVerList("3,4");
  a.SetAuthList("1");
  a.SetMacList("0");
  a.SetCryptoList("5,7");
  a.SetForceUTF8(false);
  a.SetSMTPHost("mail.example.net");
  a.SetSMTPPort(587);
  a.SetSMTPSender("sftp@example.net");
  a.SetSMTPUser("mailer");
  a.SetSMTPPass("p&ss");
  a.EventHandlers()->OnAuthPwd()->SetLines({"c:\\s\\one.vbs", "c:\\s\\two.vbs", "c:\\s\\three.vbs"});
  a.EventHandlers()->OnSftpBeforeSendSoftwareID()->Add("c:\\s\\id.vbs");

  TSSHDConfig b;
  // A stale script in the reader's list that is absent from a's document must be gone after
  // loading, so loading replaces lists rather than merging into them.
  b.EventHandlers()->OnSftpClosed()->Add("stale");
  ASSERT_TRUE(b.SetFromXML(a.AsXML()));
  // Equal documents prove no property was dropped or changed on the way through.
  EXPECT_EQ(b.AsXML(), a.AsXML());
  EXPECT_EQ(b.Banner(), "<Wardmere> & \"friends\"");
  EXPECT_EQ(b.LogDetail(), ldDebug);
  EXPECT_EQ(b.ConnDelay(), 1.5f);
  EXPECT_EQ(b.SMTPPass(), "p&ss");
  EXPECT_EQ(b.EventHandlers()->OnAuthPwd()->Lines(), a.EventHandlers()->OnAuthPwd()->Lines());
  EXPECT_EQ(b.EventHandlers()->OnSftpClosed()->Count(), 0);
}

// Reading trims the outer blanks of text, so "  padded  " comes back as "padded"; an empty MacList
// is not written, so the reader keeps its default list.
TEST_F(ModelConfig, OuterBlanksAndEmptyTextsDoNotSurvive) {
  TSSHDConfig a;
  a.SetBanner("  padded  ");
  a.SetMacList("");
  TSSHDConfig b;
  b.SetFromXML(a.AsXML());
  EXPECT_EQ(b.Banner(), "padded");
  EXPECT_EQ(b.MacList(), "0,1,2,3,5,6,7,8,9,10,11,12,13");  // an empty text is not written
}

// The zero object writes its default banner but no ConnDelay, so loading its document overwrites
// the banner, keeps the held delay of 5, and still empties the script list.
TEST_F(ModelConfig, SparseDocumentKeepsHeldValuesButEmptiesScripts) {
  TSSHDConfig cfg;
  cfg.SetBanner("mine");
  cfg.SetConnDelay(5);
  cfg.EventHandlers()->OnAuthPKI()->Add("c:\\s\\pki.vbs");
  // The pointers are kept to check after both loads that the handler object and its lists are the
  // same objects.
  TSSHEventHandlers* handlers = cfg.EventHandlers();
  TStringList* list = handlers->OnAuthPKI();
  TSSHDConfig zero;
  zero.SetConnDelay(0);
  ASSERT_EQ(zero.AsXML().find("ConnDelay"), std::string::npos);  // a zero float is not written

  cfg.SetFromXML(zero.AsXML());
  EXPECT_EQ(cfg.Banner(), "Wardmere SSH/SFTP Server");
  EXPECT_EQ(cfg.ConnDelay(), 5.0f);
  EXPECT_EQ(cfg.EventHandlers()->OnAuthPKI()->Count(), 0);

  cfg.EventHandlers()->OnAuthPKI()->Add("again");
  cfg.SetFromXML("<SSHDConfig><port>2022</port></SSHDConfig>");  // names match without case
  EXPECT_EQ(cfg.Port(), 2022);
  // The second document has no EventHandlers element at all, yet the list is emptied again.
  EXPECT_EQ(cfg.EventHandlers()->OnAuthPKI()->Count(), 0);
  // The objects are updated in place, never replaced.
  EXPECT_EQ(cfg.EventHandlers(), handlers);
  EXPECT_EQ(cfg.EventHandlers()->OnAuthPKI(), list);
}

// In the first document the element's type tag matches and the unknown OnClientConnection list is
// passed over without a diagnostic while OnAuthKbd loads; in the second the tag names TStringList,
// so the whole EventHandlers element is skipped with one diagnostic naming its path.
TEST_F(ModelConfig, OddEventHandlerElementsAreSkipped) {
  const std::string items = "<DefinedProperties>B1N0cmluZ3MBBgFhAA==</DefinedProperties>";  // ["a"]
  TSSHDConfig cfg;
  {
    test::DiagnosticCapture diag;
    cfg.SetFromXML("<SSHDConfig><EventHandlers>(TSSHEventHandlers)<OnClientConnection>(TStringList)" + items +
                   "</OnClientConnection><OnAuthKbd>(TStringList)" + items +
                   "</OnAuthKbd></EventHandlers></SSHDConfig>");
    EXPECT_TRUE(diag.messages.empty());
    EXPECT_EQ(cfg.EventHandlers()->OnAuthKbd()->Lines(), std::vector<std::string>{"a"});
  }
  {
    test::DiagnosticCapture diag;
    cfg.SetFromXML("<SSHDConfig><EventHandlers>(TStringList)<OnAuthKbd>(TStringList)" + items +
                   "</OnAuthKbd></EventHandlers></SSHDConfig>");
    EXPECT_EQ(cfg.EventHandlers()->OnAuthKbd()->Count(), 0);
    ASSERT_EQ(diag.messages.size(), 1u);
    EXPECT_NE(diag.messages[0].find("SSHDConfig/EventHandlers"), std::string::npos) << diag.messages[0];
  }
}

// Each broken fixture must throw XmlError whose text contains the given part; partlyRead says
// whether BindIP, which comes before the fault, was already set to 10.1.1.1.
TEST_F(ModelConfig, BrokenDocumentsRaiseClearErrors) {
  const struct {
    const char* file;
    const char* message;
    bool partlyRead;  // properties before the fault keep their new values
  } cases[] = {
      {"broken-not-xml.xml", "not well-formed XML", false},
      {"broken-integer.xml", "Element SSHDConfig/Timeout: \"12O\" is not a valid integer", true},
      {"broken-float.xml", "Element SSHDConfig/ConnDelay: \"0,5\" is not a valid number", true},
      {"broken-base64.xml",
       "SSHDConfig/EventHandlers/OnAuthPKI/DefinedProperties: the text is not valid Base64", true},
      {"broken-block-truncated.xml", "OnAuthPKI/DefinedProperties: string-list block is truncated", true},
      {"broken-block-name.xml", "names the property \"Strongs\"", true},
  };
  for (const auto& c : cases) {
    TSSHDConfig cfg;
    cfg.EventHandlers()->OnAuthPKI()->Add("held");
    // A document that loads without throwing is reported per file; an exception other than
    // XmlError escapes the loop and fails the whole test.
    try {
      cfg.SetFromXML(Fixture(c.file));
      ADD_FAILURE() << c.file << " was accepted";
    } catch (const XmlError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.file << ": " << e.what();
    }
    EXPECT_EQ(cfg.BindIP(), c.partlyRead ? "10.1.1.1" : "0.0.0.0") << c.file;
    // A load that gets past the XML parse empties the held "held" script; the not-XML case never
    // starts reading and keeps it.
    EXPECT_EQ(cfg.EventHandlers()->OnAuthPKI()->Count(), c.partlyRead ? 0 : 1) << c.file;
    // Nothing after the fault is read.
    EXPECT_EQ(cfg.Banner(), "Wardmere SSH/SFTP Server") << c.file;
    EXPECT_EQ(cfg.MaxTries(), 5) << c.file;
  }
}

// A missing file makes LoadFromFile return false and leaves the defaults untouched.
TEST_F(ModelConfig, FilesAreInTheAnsiCodePage) {
  test::TempDir dir;
  const auto path = dir / "sshdconf.xml";
  TSSHDConfig cfg;
  EXPECT_FALSE(cfg.LoadFromFile(path));
  EXPECT_EQ(cfg.AsXML(), Fixture("new-config.xml"));

  cfg.SetBanner("Wardmere \xE2\x80\x93 caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC");  // "Wardmere – café 日本"
  cfg.SaveToFile(path);
  const std::string bytes = test::ReadFile(path);
  // What the code page cannot hold is a character reference, which every XML reader decodes.
  EXPECT_NE(bytes.find("<Banner>Wardmere \x96 caf\xE9 &#26085;&#26412;</Banner>\r\n"), std::string::npos);
  // The declaration is 38 characters plus CR LF, hence the 40-byte prefix.
  EXPECT_EQ(bytes.substr(0, 40), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n");

  TSSHDConfig back;
  ASSERT_TRUE(back.LoadFromFile(path));
  // Reading back turns the code page bytes and the character references into the original UTF-8
  // text.
  EXPECT_EQ(back.Banner(), "Wardmere \xE2\x80\x93 caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC");
}

// Installed as the before-rename hook, this makes a save fail after the temporary file is written
// but before it replaces the target.
void FailRename(const std::filesystem::path&) {
  throw platform::FileError("interrupted");
}

TEST_F(ModelConfig, InterruptedSaveLeavesTheOldFile) {
  test::TempDir dir;
  const auto path = dir / "sshdconf.xml";
  TSSHDConfig cfg;
  cfg.SetBanner("first");
  cfg.SaveToFile(path);
  const std::string before = test::ReadFile(path);

  cfg.SetBanner("second");
  // The hook is cleared right after, since it stays installed for every later save in the process.
  platform::SetBeforeRenameHookForTests(&FailRename);
  EXPECT_THROW(cfg.SaveToFile(path), platform::FileError);
  platform::SetBeforeRenameHookForTests(nullptr);

  EXPECT_EQ(test::ReadFile(path), before);
  // Exactly one entry means only the old file remains and the temporary file was removed.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);  // no stray temp file
  // A target in a folder that does not exist also fails with FileError.
  EXPECT_THROW(cfg.SaveToFile(dir / "missing-folder" / "sshdconf.xml"), platform::FileError);
}

// Loaded values, a script and the key must all go; ServerKey is compared on its own because it is
// not part of the document.
TEST_F(ModelConfig, ResetToDefaultsForgetsThePreviousServer) {
  TSSHDConfig cfg;
  cfg.SetFromXML(
      "<SSHDConfig><AllowedIPs>10.0.0.1</AllowedIPs><SMTPPass>x</SMTPPass><LogDetail>ldDebug</LogDetail>"
      "<ConfigFileGeneration>5</ConfigFileGeneration></SSHDConfig>");
  cfg.EventHandlers()->OnBeforeOpenCmd()->Add("c:\\s\\cmd.vbs");
  cfg.ServerKey = "key material";
  cfg.ResetToDefaults();
  EXPECT_EQ(cfg.AsXML(), Fixture("new-config.xml"));
  EXPECT_TRUE(cfg.ServerKey.empty());
}

// The Generation4 table has one property fewer, and it is AllowedFwd.
TEST_F(ModelConfig, OlderFieldSetHasNoForwardingFilterAndTwoLogLevels) {
  const PropertyTable& current = TSSHDConfig::PropertyTableFor(ConfigFieldSet::Current);
  const PropertyTable& old = TSSHDConfig::PropertyTableFor(ConfigFieldSet::Generation4);
  ASSERT_EQ(current.size(), 31u);
  ASSERT_EQ(old.size(), 30u);
  for (const PropInfo& p : old) EXPECT_NE(p.name, "AllowedFwd");

  // In this field set ldDebug is refused on load, leaving ldStandard, and the document yields
  // exactly one diagnostic.
  TSSHDConfig cfg(ConfigFieldSet::Generation4);
  test::DiagnosticCapture diag;
  cfg.SetFromXML(
      "<SSHDConfig><LogDetail>ldDebug</LogDetail><AllowedFwd>10.0.0.1</AllowedFwd><Banner>old</Banner>"
      "<ConfigFileGeneration>4</ConfigFileGeneration></SSHDConfig>");
  EXPECT_EQ(cfg.LogDetail(), ldStandard);
  EXPECT_EQ(diag.messages.size(), 1u);
  EXPECT_EQ(cfg.AllowedFwd(), "");
  // The setter refuses ldDebug in this field set too, while ldVerbose is taken.
  cfg.SetLogDetail(ldDebug);
  EXPECT_EQ(cfg.LogDetail(), ldStandard);
  cfg.SetLogDetail(ldVerbose);
  EXPECT_EQ(cfg.LogDetail(), ldVerbose);

  // The same document as the current layout, less the one element.
  TSSHDConfig same;
  // The current-layout object gets the same values plus AllowedFwd; removing that one tab-indented
  // CR LF line must give the older layout's document byte for byte, so order and formatting are
  // otherwise shared.
  same.SetFromXML(cfg.AsXML());
  same.SetAllowedFwd("10.0.0.1");
  std::string expected = same.AsXML();
  const std::string fwd = "\t<AllowedFwd>10.0.0.1</AllowedFwd>\r\n";
  expected.erase(expected.find(fwd), fwd.size());
  EXPECT_EQ(cfg.AsXML(), expected);
}

// cs must be recursive: the holding thread calls the setter and getter, which lock it again,
// without deadlock.
TEST_F(ModelConfig, LockedAccessorsWaitForTheLockAndItIsRecursive) {
  TSSHDConfig cfg;
  std::atomic<bool> done{false};
  std::thread writer;
  {
    std::lock_guard hold(cfg.cs);
    cfg.SetBanner("inside");  // the same thread enters again
    EXPECT_EQ(cfg.Banner(), "inside");
    writer = std::thread([&] {
      cfg.SetBanner("other thread");
      done = true;
    });
    // The 50 ms pause gives the writer time to reach the lock; done still false shows it is
    // blocked.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(done);  // still waiting for cs
    EXPECT_EQ(cfg.Banner(), "inside");
  }
  // Leaving the block releases cs, so the writer can finish before the join.
  writer.join();
  EXPECT_EQ(cfg.Banner(), "other thread");
}

// Per-user positions match server-wide ones except 20, which has no per-user list; 21 and -1 are
// out of range and give null.
TEST(ModelEventHandlers, EditorPositionsMapToLists) {
  TSSHEventHandlers h;
  const struct {
    int position;
    TStringList* serverWide;
    TStringList* perUser;
  } cases[] = {
      {0, h.OnAuthPKI(), h.OnAuthPKI()},
      {6, h.OnSftpBeforeRenDir(), h.OnSftpBeforeRenDir()},
      {7, h.OnSftpBeforeDelDir(), h.OnSftpBeforeDelDir()},
      {8, h.OnSftpBeforePutFile(), h.OnSftpBeforePutFile()},
      {10, h.OnSftpBeforeModFile(), h.OnSftpBeforeModFile()},
      {12, h.OnSftpBeforeDelFile(), h.OnSftpBeforeDelFile()},
      {19, h.OnBeforeOpenServerFwd(), h.OnBeforeOpenServerFwd()},
      {20, h.OnSftpBeforeSendSoftwareID(), nullptr},
      {21, nullptr, nullptr},
      {-1, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(h.ListAtPosition(c.position, EventScope::ServerWide), c.serverWide) << c.position;
    EXPECT_EQ(h.ListAtPosition(c.position, EventScope::PerUser), c.perUser) << c.position;
  }
  // Server-wide scope lists 21 events and per-user 20, one fewer for position 20.
  const auto all = TSSHEventHandlers::EventDescriptions(EventScope::ServerWide);
  ASSERT_EQ(all.size(), 21u);
  EXPECT_EQ(TSSHEventHandlers::EventDescriptions(EventScope::PerUser).size(), 20u);
  EXPECT_EQ(all[6].description, "before renaming a directory");
  EXPECT_EQ(all[20].description, "before sending server ID to client");
  // Every list is reachable from exactly one server-wide position.
  std::set<TStringList*> lists;
  // Positions run 0, 1, 2 and so on in description order, and each maps to a distinct non-null
  // list.
  for (const auto& d : all) {
    EXPECT_EQ(d.position, static_cast<int>(lists.size()));
    lists.insert(h.ListAtPosition(d.position));
  }
  EXPECT_EQ(lists.size(), 21u);
  EXPECT_EQ(lists.count(nullptr), 0u);
}

TEST(ModelEventHandlers, ClearAllEmptiesButKeepsTheLists) {
  TSSHEventHandlers h;
  // Every list gets one line, so the copy made through Assign holds one line per list.
  for (int i = 0; i < TSSHEventHandlers::kListCount; ++i) h.List(i).Add("x");
  TSSHEventHandlers copy;
  copy.Assign(h);
  const TStringList* before = h.OnFileUploaded();
  // After clearing, the copy still counts one line per list, so Assign did not leave it sharing
  // h's lists.
  h.ClearAll();
  EXPECT_EQ(h.OnFileUploaded(), before);
  for (int i = 0; i < TSSHEventHandlers::kListCount; ++i) {
    EXPECT_EQ(h.List(i).Count(), 0);
    EXPECT_EQ(copy.List(i).Count(), 1);
  }
  // OnClientConnection has no list in this handler set and returns null.
  EXPECT_EQ(h.OnClientConnection(), nullptr);
}

}  // namespace
}  // namespace ward::model

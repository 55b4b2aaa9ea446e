// The help group: the update check against a second ward-devserver serving "GetLatestVer" (and, for
// answers no real service gives, a scripted endpoint), the about box and the help window.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTextBrowser>
#include <QUrl>

#include "ConsoleTestSupport.h"
#include "console/help/UAbout.h"
#include "console/help/UHelpWindow.h"
#include "console/help/UNewVersion.h"
#include "console/help/UpdateService.h"
#include "console/shell/UMain.h"
#include "gui/Accessibility.h"
#include "gui/RichText.h"
#include "platform/Version.h"
#include "tests/mgmt/ScriptServer.h"

namespace ward::console::test {
namespace {

using gui::testing::RecordingMessages;
using gui::testing::TMessageKind;

// Given to the update check through WARDMERE_DOWNLOAD_PAGE; the tests compare both the dialog text
// and the URL handed to OpenUrl against it.
const char kDownloadPage[] = "https://downloads.test.example/wardmere";

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  // The third argument of setenv is 1, so an existing value is overwritten; on destruction the
  // variable is removed, not restored, so when an inner ScopedEnv of the same name ends, the
  // variable is gone for the outer one too.
  ScopedEnv(const char* name, const std::string& value) : name_(name) { setenv(name, value.c_str(), 1); }
  ~ScopedEnv() { unsetenv(name_); }

 private:
  // Only the pointer is kept, so the name must outlive the object; every use in this file passes a
  // string literal.
  const char* name_;
};

// A port that accepts connections and never answers (the socket listens but nobody reads).
class SilentPort {
 public:
  // Binding port 0 lets the system pick a free loopback port, which getsockname then reads back.
  // Because listen completes the handshake without accept, a client connects and then waits for a
  // reply that never comes.
  SilentPort() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(fd_, 4);
    socklen_t len = sizeof addr;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
  }
  ~SilentPort() { close(fd_); }
  int Port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

class UpdateCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    server.Start({"--version", "5.3.4.144"});
    form = std::make_unique<TMainForm>(&msgs);
    // Recording the URL instead of opening it lets a test check what the Download button would
    // open.
    form->OpenUrl = [this](const QUrl& url) { opened.push_back(url); };
    form->ConnectToServer(QString(), server.PortText(), "127.0.0.1");
    ASSERT_TRUE(form->Connected());
    msgs.shown.clear();  // the version mismatch warning of the connect
  }
  // Runs "Check for Updates" against an update service on port; act handles the new-version dialog.
  void Check(int port, std::function<void(TNewVersionDlg*)> act = nullptr,
             const std::string& key = "kettlewhisper") {
    // The variables and the dialog watcher live only for this call; the tests read dialogs and
    // msgs right after Check returns, so the whole check, including any modal dialog, runs inside
    // trigger.
    ScopedEnv server_("WARDMERE_UPDATE_SERVER", "127.0.0.1:" + std::to_string(port));
    ScopedEnv key_("WARDMERE_UPDATE_SECURE_KEY", key);
    ScopedEnv page_("WARDMERE_DOWNLOAD_PAGE", kDownloadPage);
    // What the dialog shows is recorded before act runs, so it is captured even when act closes
    // the dialog.
    auto watcher = WhenModal<TNewVersionDlg>([&](TNewVersionDlg* dlg) {
      dialogs.push_back(
          {dlg->windowTitle(), gui::ShownText(dlg->DownloadButton()->text()), gui::PlainTextOf(dlg->Text())});
      if (act) act(dlg);
    });
    form->actCheckUpdates->trigger();
  }
  // Starts s as an update service whose answer to "GetLatestVer" is latest, and returns its chosen
  // port.
  static int ServeLatest(DevServer& s, const std::string& latest) {
    s.Start({"--latest-version", latest});
    return s.Port();
  }

  IsolatedMachine machine;
  DevServer server;
  RecordingMessages msgs;
  std::unique_ptr<TMainForm> form;
  std::vector<QUrl> opened;
  // What each new-version dialog showed, one entry per dialog, in the order they appeared.
  struct Shown {
    QString caption, button, text;
  };
  std::vector<Shown> dialogs;
};

// Equal versions give a warning and no dialog.
TEST_F(UpdateCheck, SameVersionAsTheServerIsTheMostRecent) {
  DevServer updates;
  Check(ServeLatest(updates, "5.3.4.144"));
  EXPECT_EQ(
      Texts(msgs, TMessageKind::Warning),
      (std::vector<QString>{"You're already running the most recent version of Wardmere.\nThank you!"}));
  EXPECT_TRUE(dialogs.empty());
}

TEST_F(UpdateCheck, AnyOtherVersionOffersTheDownloadAndOpensItOnlyOnTheButton) {
  DevServer updates;
  const int port = ServeLatest(updates, "5.3.4.143");  // older than the server: only equality counts
  Check(port, [](TNewVersionDlg* dlg) { dlg->DownloadButton()->click(); });
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].caption, "Wardmere v5.3.4.143");
  EXPECT_EQ(dialogs[0].button, "Download Wardmere v5.3.4.143");
  EXPECT_EQ(dialogs[0].text,
            QStringLiteral("A new version of Wardmere is available.\nYou can download it from %1")
                .arg(kDownloadPage));
  EXPECT_EQ(opened, (std::vector<QUrl>{QUrl(QString::fromLatin1(kDownloadPage))}));
  EXPECT_TRUE(msgs.shown.empty());

  // Closed without the button: nothing is opened.
  opened.clear();
  // reject closes the dialog without the Download button, so the second check adds a dialog but
  // opens nothing.
  Check(port, [](TNewVersionDlg* dlg) { dlg->reject(); });
  EXPECT_EQ(dialogs.size(), 2u);
  EXPECT_TRUE(opened.empty());
}

// Each case expects the same warning, no dialog and an unchanged management connection, whatever
// went wrong with the update service.
TEST_F(UpdateCheck, EveryFailureIsCouldNotCheckAndLeavesTheManagementConnection) {
  const QString couldNot = QStringLiteral(
      "Could not check online for latest version...\nare you sure this computer is connected to the "
      "Internet?");
  // The port was in use and then freed, so the check finds nothing listening there.
  DevServer stopped;
  const int stoppedPort = ServeLatest(stopped, "5.9.9.9");
  stopped.Stop();
  DevServer other;
  const int otherKeyPort = ServeLatest(other, "5.9.9.9");
  DevServer noService;  // answers "GetLatestVer" with an exception without --latest-version
  noService.Start();
  // Answers with a number where the check expects version text.
  mgmt::test::ScriptServer number;
  number.Answer("GetLatestVer", mgmt::RtcValue::Integer(5));
  // No answer is scripted, which is the "no value" case below.
  mgmt::test::ScriptServer null;

  const struct {
    const char* what;
    int port;
    std::string key;
  } cases[] = {
      {"unreachable", stoppedPort, "kettlewhisper"},
      {"another secure key", otherKeyPort, "not the key"},
      {"no such function", noService.Port(), "kettlewhisper"},
      {"a number", number.Port(), "kettlewhisper"},
      {"no value", null.Port(), "kettlewhisper"},
  };
  // dialogs is never cleared; it stays empty as long as no case opens a dialog.
  for (const auto& c : cases) {
    msgs.shown.clear();
    Check(c.port, nullptr, c.key);
    EXPECT_EQ(Texts(msgs, TMessageKind::Warning), (std::vector<QString>{couldNot})) << c.what;
    EXPECT_TRUE(dialogs.empty()) << c.what;
    EXPECT_TRUE(form->Connected()) << c.what;
  }
  // The management session still works.
  EXPECT_NO_THROW(form->Funx().GetLog());
}

TEST(UpdateClient, AServiceThatNeverAnswersCountsAsUnreachableWithinTheBound) {
  SilentPort silent;
  TUpdateServiceSettings s;
  s.Host = "127.0.0.1";
  s.Port = static_cast<uint32_t>(silent.Port());
  s.Module = "/sshdmgr";
  s.SecureKey = "kettlewhisper";
  s.TimeoutSeconds = 1;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(TUpdateClient(s).GetLatestVer(), "0.0.0.0");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
}

TEST(UpdateClient, SettingsAndTheirDefaults) {
  {
    // With no WARDMERE_UPDATE_* variables set, FromSettings gives the defaults checked here.
    const TUpdateServiceSettings d = TUpdateServiceSettings::FromSettings();
    EXPECT_EQ(d.Port, 80u);
    EXPECT_EQ(d.Module, "/sshdmgr");
    EXPECT_EQ(d.SecureKey, "kettlewhisper");
    const mgmt::TransportSettings t = d.Transport();
    EXPECT_TRUE(t.ForceEncryption);
    EXPECT_EQ(t.EncryptionKey, 16);
    EXPECT_TRUE(t.ReconnectOn.ConnectLost);
    EXPECT_EQ(t.Compression, mgmt::CompressionLevel::Fast);
  }
  // The host and port come from one "host:port" value.
  ScopedEnv server("WARDMERE_UPDATE_SERVER", "updates.test.example:8080");
  ScopedEnv module("WARDMERE_UPDATE_MODULE", "/upd");
  ScopedEnv key("WARDMERE_UPDATE_SECURE_KEY", "other");
  const TUpdateServiceSettings s = TUpdateServiceSettings::FromSettings();
  EXPECT_EQ(s.Host, "updates.test.example");
  EXPECT_EQ(s.Port, 8080u);
  EXPECT_EQ(s.Module, "/upd");
  EXPECT_EQ(s.SecureKey, "other");
  // A port that is not a number falls back to 80 while the host is still taken.
  ScopedEnv bad("WARDMERE_UPDATE_SERVER", "updates.test.example:eighty");
  EXPECT_EQ(TUpdateServiceSettings::FromSettings().Port, 80u);
}

TEST(Version, FourNumbersOfSixteenBits) {
  EXPECT_EQ(platform::VersionToString(0), "0.0.0.0");
  // The four 16-bit fields run from the high word to the low word: 0x0005, 0x0003, 0x0004 and
  // 0x0090, which gives 5.3.4.144.
  EXPECT_EQ(platform::VersionToString(0x0005'0003'0004'0090ULL), "5.3.4.144");
  EXPECT_EQ(platform::VersionToString(0xffff'0000'0001'ffffULL), "65535.0.1.65535");
  EXPECT_EQ(platform::ProgramVersion(), platform::VersionToString(platform::ProgramFileVersion()));
  EXPECT_EQ(platform::ProgramVersion(), WARD_VERSION);
}

// The about box is created with the main window and shown modally by actAbout.
TEST(AboutBox, ShowsTheProductTheMakersSiteAndTheConsoleVersion) {
  IsolatedMachine machine;
  ScopedEnv site("WARDMERE_WEB_SITE", "https://maker.test.example/");
  RecordingMessages msgs;
  TMainForm form(&msgs);
  TAboutDlg* about = form.AboutDlg();
  ASSERT_NE(about, nullptr);  // created with the window
  EXPECT_EQ(about->RetVer, platform::ProgramVersion());
  bool seen = false;
  // trigger blocks while the box is open; clicking OK closes it, so seen is checked only after the
  // watcher has run.
  auto act = WhenModal<TAboutDlg>([&](TAboutDlg* dlg) {
    seen = true;
    EXPECT_EQ(dlg->windowTitle(), "About");
    EXPECT_TRUE(dlg->windowFlags().testFlag(Qt::Tool));
    EXPECT_EQ(dlg->VersionLabel(),
              QStringLiteral("Management Console v") + QString::fromLatin1(WARD_VERSION));
    EXPECT_EQ(gui::PlainTextOf(dlg->ProductText()), "Wardmere\nSSH/SFTP Server for Windows\nby Halvix");
    EXPECT_TRUE(dlg->ProductText().contains("href=\"https://maker.test.example/\""));
    auto* picture = dlg->findChild<QLabel*>("imgProduct");
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->pixmap().size(), QSize(64, 64));
    auto* ok = dlg->findChild<QPushButton*>("btnOK");
    ASSERT_NE(ok, nullptr);
    EXPECT_TRUE(ok->isDefault());
    const QRect screen = dlg->screen()->availableGeometry();
    // The box must be centred on the screen's available area to within 4 pixels of Manhattan
    // distance, which allows for rounding of odd sizes.
    EXPECT_LE((dlg->frameGeometry().center() - screen.center()).manhattanLength(), 4);
    ok->click();
  });
  form.actAbout->trigger();
  EXPECT_TRUE(seen);
}

// The form must be the active window, or the F1 key press would not reach its shortcut.
TEST(HelpWindow, F1OpensTheManualWithItsContents) {
  IsolatedMachine machine;
  RecordingMessages msgs;
  TMainForm form(&msgs);
  form.show();
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  // The help window does not exist until it is first asked for.
  EXPECT_EQ(form.HelpWindow(), nullptr);
  QTest::keyClick(&form, Qt::Key_F1);
  THelpWindow* help = form.HelpWindow();
  ASSERT_NE(help, nullptr);
  EXPECT_TRUE(help->isVisible());
  EXPECT_EQ(help->CurrentPage(), "index.md");

  // Every page of the manual is in the contents, titled by its first heading, and none is empty.
  QStringList onDisk;
  // Every .md file in the manual folder must be listed. Both lists are sorted before the
  // comparison, so the order of the contents does not matter.
  for (const auto& e : std::filesystem::directory_iterator(std::string(WARD_SOURCE_DIR) + "/docs/manual")) {
    if (e.path().extension() == ".md") onDisk << QString::fromStdString(e.path().filename().string());
  }
  QStringList listed = help->PageFiles();
  onDisk.sort();
  listed.sort();
  EXPECT_EQ(listed, onDisk);
  EXPECT_EQ(help->PageTitles().size(), help->PageFiles().size());
  for (int i = 0; i < help->PageFiles().size(); ++i) {
    const QString file = help->PageFiles()[i];
    // Choosing a row in the contents must open that row's file.
    help->Contents()->setCurrentRow(i);
    EXPECT_EQ(help->CurrentPage(), file);
    EXPECT_FALSE(help->PageTitles()[i].endsWith(".md")) << file.toStdString();  // a heading was found
    EXPECT_GT(help->Browser()->toPlainText().size(), 200) << file.toStdString();
  }
  // ShowPage opens a page by file name; the text it looks for is the label of the log page's
  // refresh spin box.
  help->ShowPage("log.md");
  EXPECT_TRUE(help->Browser()->toPlainText().contains("Refresh (secs):"));

  // A link between pages moves the contents along.
  help->Browser()->setSource(help->Browser()->source().resolved(QUrl("wardctl.md")),
                             QTextDocument::MarkdownResource);
  // Following a link inside the browser must also move the contents selection, whose item carries
  // the file name as UserRole data.
  EXPECT_EQ(help->CurrentPage(), "wardctl.md");
  EXPECT_EQ(help->Contents()->currentItem()->data(Qt::UserRole).toString(), "wardctl.md");
}

}  // namespace
}  // namespace ward::console::test

// The connect dialog and its recent-servers file, driven as the administrator would.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>

#include "ConsoleTestSupport.h"
#include "console/shell/uAdminConnect.h"

namespace ward::console::test {
namespace {

using gui::testing::RecordingMessages;
using gui::testing::TMessageKind;

// Processes events until pred holds or the time is up.
bool WaitUntil(const std::function<bool()>& pred, int ms = 3000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

struct DialogRun {
  bool ok = false;
  std::string server, port;
  QString password;
  QStringList itemsSeen;
  QString presetSeen;
};

// Runs TConnectDlg::ExecuteRecent (Execute when recent is empty); in the dialog, types serverText
// (unless null) and password and presses "Connect!", or presses Esc when cancel is set.
DialogRun RunDialog(RecordingMessages& msgs, const QString& recent, const QString& serverText,
                    const QString& password, bool cancel = false) {
  DialogRun run;
  auto driver = WhenModal<TConnectDlg>([&](TConnectDlg* dlg) {
    auto* cb = dlg->findChild<QComboBox*>(QStringLiteral("cbServer"));
    for (int i = 0; i < cb->count(); ++i) run.itemsSeen.push_back(cb->itemText(i));
    run.presetSeen = cb->currentText();
    if (cancel) {
      dlg->reject();
      return;
    }
    if (!serverText.isNull()) cb->setEditText(serverText);
    dlg->findChild<QLineEdit*>(QStringLiteral("edPassword"))->setText(password);
    dlg->findChild<QPushButton*>(QStringLiteral("btnConnect"))->click();
  });
  if (recent.isEmpty()) {
    run.ok = TConnectDlg::Execute(msgs, nullptr, run.server, run.port, run.password);
  } else {
    run.ok = TConnectDlg::ExecuteRecent(msgs, nullptr, recent, run.server, run.port, run.password);
  }
  return run;
}

class ConnectDialog : public ::testing::Test {
 protected:
  IsolatedMachine machine;
  RecordingMessages msgs;
};

TEST_F(ConnectDialog, FirstRunRecordsLocalServerAndShowsTheHintAfterADelay) {
  ASSERT_FALSE(std::filesystem::exists(machine.RecentFile()));
  TConnectDlg dlg(msgs, TRecentServerStore::Instance());
  // Taken before the dialog starts its timer, so the checks below cannot eat into the measured delay.
  const auto shown = std::chrono::steady_clock::now();
  dlg.show();
  // Written before anything is pressed, and offered in the field.
  EXPECT_EQ(ReadFile(machine.RecentFile()), "127.0.0.1\r\n");
  EXPECT_EQ(dlg.findChild<QComboBox*>(QStringLiteral("cbServer"))->currentText(), "127.0.0.1");
  EXPECT_FALSE(dlg.Hint()->isVisible());

  ASSERT_TRUE(WaitUntil([&] { return dlg.Hint()->isVisible(); }));
  EXPECT_GE(std::chrono::steady_clock::now() - shown, std::chrono::milliseconds(90));
  EXPECT_EQ(dlg.Hint()->Header(), "Logging in for the first time?");
  EXPECT_EQ(dlg.Hint()->Text(),
            "First time you log into a Wardmere server,\n"
            "the password is blank (i.e. there is NO password).\n"
            "Setting a management password is strongly recommended,\n"
            "please do so as soon as possible.");
  EXPECT_TRUE(dlg.Hint()->HideTimerActive());
  EXPECT_EQ(dlg.Hint()->HideTimerInterval(), 20000);
  dlg.Hint()->findChild<QToolButton*>(QStringLiteral("btnCloseHint"))->click();
  EXPECT_FALSE(dlg.Hint()->isVisible());
  EXPECT_TRUE(msgs.shown.empty());
}

// The hint stands beside the dialog, so a click on "Connect!" reaches the button; it still goes when the
// dialog closes.
TEST_F(ConnectDialog, HintLeavesTheDialogFreeAndGoesWithIt) {
  TConnectDlg dlg(msgs, TRecentServerStore::Instance());
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  ASSERT_TRUE(WaitUntil([&] { return dlg.Hint()->isVisible(); }));
  const QRect hint = dlg.Hint()->frameGeometry();
  EXPECT_FALSE(hint.intersects(dlg.frameGeometry()));
  EXPECT_TRUE(dlg.screen()->availableGeometry().contains(hint));
  auto* connect = dlg.findChild<QPushButton*>(QStringLiteral("btnConnect"));
  auto* password = dlg.findChild<QLineEdit*>(QStringLiteral("edPassword"));
  for (QWidget* w : {static_cast<QWidget*>(connect), static_cast<QWidget*>(password)}) {
    const QPoint centre = w->mapToGlobal(w->rect().center());
    EXPECT_EQ(QApplication::widgetAt(centre), w) << w->objectName().toStdString();
  }
  // Beside the dialog, the balloon spans the password field's height; above or below, its width.
  const QPoint field = password->mapToGlobal(password->rect().center());
  EXPECT_TRUE((hint.top() <= field.y() && field.y() <= hint.bottom()) ||
              (hint.left() <= field.x() && field.x() <= hint.right()));

  QTest::keyClick(&dlg, Qt::Key_Escape);
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_FALSE(dlg.Hint()->isVisible());
}

TEST_F(ConnectDialog, NoHintWhenTheFileExists) {
  WriteFile(machine.RecentFile(), "srv\r\n");
  TConnectDlg dlg(msgs, TRecentServerStore::Instance());
  dlg.show();
  QTest::qWait(300);
  EXPECT_FALSE(dlg.Hint()->isVisible());
}

TEST(ConnectText, HostAndPortAreCutAsTyped) {
  struct Case {
    const char* text;
    const char* host;
    const char* port;
  } cases[] = {
      {"host:2222", "host", "2222"},
      {"host", "host", "44380"},
      {"host:", "host", "44380"},
      {"host:abc", "host", "44380"},
      {"host:99999", "host", "99999"},
      {"a:b:c", "a", "44380"},
      {"h:1:2", "h", "44380"},
      {"host: 2222 ", "host", "2222"},
      {" spaced :22", " spaced ", "22"},
      {"host:$1F90", "host", "$1F90"},
      {"host:-1", "host", "44380"},
      {"host:12345678901", "host", "44380"},
      {"caf\u00e9:22", "caf\u00e9", "22"},
      {"\u65e5\u672c:22", "??", "22"},
  };
  for (const Case& c : cases) {
    std::string host, port;
    SplitConnectText(QString::fromUtf8(c.text), host, port);
    EXPECT_EQ(host, c.host) << c.text;
    EXPECT_EQ(port, c.port) << c.text;
  }
}

TEST_F(ConnectDialog, ConnectHandsBackTheTextAndPutsItFirstOnce) {
  WriteFile(machine.RecentFile(), "alpha\r\nhost:2222\r\nbeta\r\n");
  const DialogRun run =
      RunDialog(msgs, QString(), QStringLiteral("HOST:2222"), QStringLiteral(" pass^word "));
  ASSERT_TRUE(run.ok);
  EXPECT_EQ(run.itemsSeen, (QStringList{"alpha", "host:2222", "beta"}));
  EXPECT_EQ(run.presetSeen, "alpha");  // the newest entry is selected
  EXPECT_EQ(run.server, "HOST");
  EXPECT_EQ(run.port, "2222");
  EXPECT_EQ(run.password, " pass^word ");  // as typed
  EXPECT_EQ(ReadFile(machine.RecentFile()), "HOST:2222\r\nalpha\r\nbeta\r\n");
  EXPECT_TRUE(msgs.shown.empty());
}

TEST_F(ConnectDialog, RecentServerIsPresetAndCancelChangesNothing) {
  WriteFile(machine.RecentFile(), "alpha\r\nbeta:22\r\n");
  DialogRun run = RunDialog(msgs, QStringLiteral("beta:22"), QString(), QStringLiteral("pw"));
  ASSERT_TRUE(run.ok);
  EXPECT_EQ(run.presetSeen, "beta:22");
  EXPECT_EQ(run.server, "beta");
  EXPECT_EQ(run.port, "22");
  EXPECT_EQ(ReadFile(machine.RecentFile()), "beta:22\r\nalpha\r\n");

  run = RunDialog(msgs, QString(), QStringLiteral("gamma"), QStringLiteral("pw"), /*cancel=*/true);
  EXPECT_FALSE(run.ok);
  EXPECT_TRUE(run.server.empty());
  EXPECT_TRUE(run.port.empty());
  EXPECT_TRUE(run.password.isEmpty());
  EXPECT_EQ(ReadFile(machine.RecentFile()), "beta:22\r\nalpha\r\n");
}

TEST_F(ConnectDialog, FileIsInTheAnsiCodePageWithCrLf) {
  // Windows-1252: 0xE9 is e acute; a bare LF from an edited file still ends a line.
  WriteFile(machine.RecentFile(),
            "caf\xe9"
            ".example\r\nplain\nlast");
  const DialogRun run =
      RunDialog(msgs, QString(), QString::fromUtf8("\u00f1and\u00fa:22"), QStringLiteral("pw"));
  ASSERT_TRUE(run.ok);
  EXPECT_EQ(run.itemsSeen, (QStringList{QString::fromUtf8("caf\u00e9.example"), "plain", "last"}));
  EXPECT_EQ(run.server, "\u00f1and\u00fa");
  EXPECT_EQ(ReadFile(machine.RecentFile()),
            "\xf1"
            "and\xfa:22\r\ncaf\xe9"
            ".example\r\nplain\r\nlast\r\n");
}

// An ordinary user of an installed console cannot write the machine-wide folder: the list lives in the
// user's own data folder, silently.
TEST_F(ConnectDialog, UnwritableMachineFolderKeepsTheListInTheUserFolderWithoutAWarning) {
  // A file where the folder should be blocks it even for root, who passes every permission check.
  WriteFile(machine.Common() / "Wardmere", "in the way");
  DialogRun run = RunDialog(msgs, QString(), QStringLiteral("first:2222"), QStringLiteral("pw"));
  ASSERT_TRUE(run.ok);
  EXPECT_EQ(run.itemsSeen, QStringList{"127.0.0.1"});
  run = RunDialog(msgs, QString(), QStringLiteral("second"), QStringLiteral("pw"));
  ASSERT_TRUE(run.ok);
  EXPECT_EQ(run.itemsSeen, (QStringList{"first:2222", "127.0.0.1"}));
  EXPECT_TRUE(msgs.shown.empty());
  EXPECT_EQ(ReadFile(machine.UserRecentFile()), "second\r\nfirst:2222\r\n127.0.0.1\r\n");
  EXPECT_EQ(TRecentServerStore::Instance().FilePath(), machine.UserRecentFile());
  EXPECT_EQ(ReadFile(machine.Common() / "Wardmere"), "in the way");
}

TEST_F(ConnectDialog, UnwritableFolderKeepsTheListInMemoryAndSaysSoOnce) {
  // Neither the machine-wide folder nor the user's can be created, even as root.
  WriteFile(machine.Common() / "Wardmere", "in the way");
  WriteFile(machine.UserData(), "in the way");

  DialogRun run = RunDialog(msgs, QString(), QStringLiteral("first:2222"), QStringLiteral("pw"));
  ASSERT_TRUE(run.ok);
  EXPECT_EQ(run.itemsSeen, QStringList{"127.0.0.1"});
  const auto warnings = Texts(msgs, TMessageKind::Warning);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_TRUE(warnings[0].startsWith("The list of recent servers cannot be saved"))
      << warnings[0].toStdString();
  EXPECT_TRUE(warnings[0].contains("recent.lst")) << warnings[0].toStdString();

  run = RunDialog(msgs, QString(), QStringLiteral("second"), QStringLiteral("pw"));
  ASSERT_TRUE(run.ok);
  EXPECT_EQ(run.itemsSeen, (QStringList{"first:2222", "127.0.0.1"}));
  EXPECT_EQ(Texts(msgs, TMessageKind::Warning).size(), 1u);
  EXPECT_EQ(TRecentServerStore::Instance().Load(&msgs), (QStringList{"second", "first:2222", "127.0.0.1"}));
  EXPECT_EQ(ReadFile(machine.Common() / "Wardmere"), "in the way");
}

}  // namespace
}  // namespace ward::console::test

namespace ward::console::test {
namespace {

// Whatever the file holds, the entries nobody touched are written back byte for byte.
TEST_F(ConnectDialog, OddFilesKeepEveryUntouchedEntry) {
  std::string thousands;
  for (int i = 0; i < 5000; ++i) thousands += "host" + std::to_string(i) + ":" + std::to_string(i) + "\r\n";
  const std::string longLine = std::string(200000, 'x') + "\r\n";
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"thousands of lines", thousands},
      {"a very long line", longLine},
      {"bytes the code page leaves undefined",
       "a\x81\x8d\x8f\x90\x9d"
       "b\r\n"},
      {"control characters", std::string("tab\there\r\nbell\x07\r\nnul\0inside\r\n", 29)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(machine.RecentFile(), c.bytes);
    TRecentServerStore::Instance().Reset();
    const DialogRun run = RunDialog(msgs, QString(), QStringLiteral("newcomer"), QStringLiteral("pw"));
    ASSERT_TRUE(run.ok);
    EXPECT_EQ(ReadFile(machine.RecentFile()), "newcomer\r\n" + c.bytes);
    EXPECT_TRUE(msgs.shown.empty());
  }
}

// A recent-servers file that cannot be read is never replaced by a list that lost its entries.
TEST_F(ConnectDialog, UnreadableFileIsNotOverwritten) {
  std::filesystem::create_directories(machine.RecentFile() / "sub");  // a folder where the file should be
  const DialogRun run = RunDialog(msgs, QString(), QStringLiteral("srv"), QStringLiteral("pw"));
  ASSERT_TRUE(run.ok);
  EXPECT_EQ(run.server, "srv");
  EXPECT_TRUE(std::filesystem::is_directory(machine.RecentFile() / "sub"));
  EXPECT_EQ(Texts(msgs, TMessageKind::Warning).size(), 1u);
}

}  // namespace
}  // namespace ward::console::test

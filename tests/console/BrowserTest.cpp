// The remote file-system browser: its path rules on their own, and navigation, choices and abort
// against the real ward-devserver's sandboxed drives.
#include <QLabel>

#include "ConsoleTestSupport.h"
#include "console/browser/URemBrowser.h"
#include "console/shell/CallWaiter.h"
#include "console/shell/UMain.h"
#include "gui/Accessibility.h"
#include "mgmt/Endpoint.h"

namespace ward::console::test {
namespace {

using gui::testing::RecordingMessages;
using gui::testing::TMessageKind;

// The one message every abort case below expects, word for word; each test also checks it is shown
// exactly once.
const QString kDropped = QStringLiteral(
    "An error occurred while communicating with the Wardmere server, connection has been dropped, please "
    "reconnect.");

// SplitDriveList splits on commas, but a quoted entry keeps its commas and a doubled quote inside
// quotes gives one quote. Empty and blank entries are dropped, and an unterminated quote keeps the
// rest of the text. SplitLines treats CR, LF and CRLF alike as line ends and drops empty lines.
TEST(BrowsePaths, DriveListsLinesAndComponents) {
  EXPECT_EQ(browse::SplitDriveList("C:\\,D:\\"), (QStringList{"C:\\", "D:\\"}));
  EXPECT_EQ(browse::SplitDriveList(R"("E:\my drive","a""b",F:\)"),
            (QStringList{"E:\\my drive", "a\"b", "F:\\"}));
  EXPECT_EQ(browse::SplitDriveList(R"("x,y")"), QStringList{"x,y"});
  EXPECT_TRUE(browse::SplitDriveList("").isEmpty());
  EXPECT_EQ(browse::SplitDriveList("C:\\,,  ,D:\\"), (QStringList{"C:\\", "D:\\"}));
  EXPECT_EQ(browse::SplitDriveList("\"unterminated"), QStringList{"unterminated"});

  EXPECT_EQ(browse::SplitLines("a\r\nb\nc\rd\r\n"), (QStringList{"a", "b", "c", "d"}));
  EXPECT_EQ(browse::SplitLines("\r\n\r\nx"), QStringList{"x"});
  EXPECT_TRUE(browse::SplitLines("").isEmpty());

  const struct {
    const char* line;
    const char* last;
  } last[] = {{"C:\\Data\\Sub", "Sub"}, {"C:\\a.txt", "a.txt"}, {"C:name", "name"},
              {"plain", "plain"},       {"C:\\Data\\", ""},     {"x\\y:z", "z"}};
  for (const auto& c : last) EXPECT_EQ(browse::LastComponent(c.line), c.last) << c.line;
}

TEST(BrowsePaths, ParentAndJoin) {
  const struct {
    const char* path;
    const char* parent;
  } parents[] = {{"C:\\", "%DRIVES%"},
                 {"C:", "%DRIVES%"},
                 {"C:\\Data\\", "C:\\"},
                 {"C:\\Data", "C:\\"},
                 {"C:\\Data\\Sub\\", "C:\\Data\\"},
                 {"C:\\\\Data\\\\", "C:\\\\"},
                 {"", "%DRIVES%"}};
  for (const auto& c : parents) EXPECT_EQ(browse::ParentPath(c.path), c.parent) << c.path;

  const struct {
    const char* base;
    const char* name;
    const char* joined;
  } joins[] = {{"C:\\Data\\", "Sub", "C:\\Data\\Sub\\"},
               {"C:\\Data", "Sub", "C:\\Data\\Sub\\"},
               {"C:\\Data\\", "\\Sub", "C:\\Data\\Sub\\"},
               {"C:\\Data", "\\Sub", "C:\\Data\\Sub\\"}};
  for (const auto& c : joins)
    EXPECT_EQ(browse::JoinFolder(c.base, c.name), c.joined) << c.base << " " << c.name;
}

// Runs the event loop in 10 ms slices so that replies and timers are delivered while waiting. The
// predicate is checked before the deadline, so a condition that holds at the last moment still
// counts. It returns false on timeout instead of blocking.
bool WaitUntil(const std::function<bool()>& pred, int ms = 5000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

class Browser : public ::testing::Test {
 protected:
  // The files are created before server.Start so the first listing already holds them. Login must
  // succeed before the dialog is built over funx, since every listing goes through that session.
  void SetUp() override {
    // C:\Data with a sub-folder and two files, besides what init made (C:\ProgramData\Wardmere).
    std::filesystem::create_directories(server.DriveC() / "Data" / "Sub");
    std::filesystem::create_directories(server.DriveC() / "Data" / "Another");
    WriteFile(server.DriveC() / "Data" / "b.log", "log");
    WriteFile(server.DriveC() / "Data" / "a.txt", "text");
    server.Start();
    auto s = mgmt::TransportSettings::ForConsole();
    s.ServerPort = static_cast<uint32_t>(server.Port());
    module = std::make_unique<mgmt::ClientModule>(s);
    funx = std::make_unique<mgmt::TSSHDMgmtFunx>(module.get(), &waiter);
    ASSERT_TRUE(funx->Login(mgmt::MD5Hex("")));
    dlg = std::make_unique<TRemBrowseDlg>(*funx, msgs);
  }

  // Shows the browser (not modally) and waits for the first listing.
  void Open(bool canSelectFolder, bool includeFiles, const QString& base, const QString& filter = "*") {
    dlg->CanSelectFolder = canSelectFolder;
    dlg->IncludeFiles = includeFiles;
    dlg->BasePath = base;
    dlg->FileFilt = filter;
    dlg->show();
    // A listing is taken as complete only when rows exist and the wait panel is gone; rows alone
    // do not prove the reply has been handled.
    ASSERT_TRUE(WaitUntil([&] { return dlg->RowCount() > 0 && !dlg->WaitPanelVisible(); }));
  }

  QStringList Rows() const {
    QStringList rows;
    for (int i = 0; i < dlg->RowCount(); ++i) rows.push_back(dlg->RowName(i));
    return rows;
  }

  // -1 for a name not listed; SelectRow(-1) is also how the tests clear the selection.
  int RowOf(const QString& name) const {
    for (int i = 0; i < dlg->RowCount(); ++i)
      if (dlg->RowName(i) == name) return i;
    return -1;
  }

  void DoubleClick(const QString& name) {
    const int row = RowOf(name);
    ASSERT_GE(row, 0) << name.toStdString();
    // GViewDblClick acts on the selected row, so the row must be selected first.
    dlg->SelectRow(row);
    dlg->GViewDblClick();
  }

  // Members are destroyed in reverse order: the dialog goes first, then funx and module, then the
  // server, and the isolated machine last.
  IsolatedMachine machine;
  DevServer server;
  RecordingMessages msgs;
  TQtCallWaiter waiter;
  std::unique_ptr<mgmt::ClientModule> module;
  std::unique_ptr<mgmt::TSSHDMgmtFunx> funx;
  std::unique_ptr<TRemBrowseDlg> dlg;
};

TEST_F(Browser, WalksFromTheStartLocationUpToTheDrivesAndDown) {
  // A blank base and an empty filter fall back to the server's start folder and to "*".
  Open(true, true, "  ", "");
  EXPECT_EQ(dlg->FileFilt, "*");
  EXPECT_EQ(dlg->BasePath, "C:\\ProgramData\\Wardmere\\");
  EXPECT_EQ(dlg->CurrentPathText(), "C:\\ProgramData\\Wardmere\\");
  // The server's path is shown as it is, never read as markup.
  EXPECT_EQ(dlg->findChild<QLabel*>(QStringLiteral("lbCurrent"))->textFormat(), Qt::PlainText);
  ASSERT_GE(dlg->RowCount(), 1);
  EXPECT_EQ(dlg->RowKindAt(0), TRemBrowseDlg::kParent);
  EXPECT_EQ(dlg->RowName(0), "[parent folder]");

  // Each step up cuts one folder: Wardmere, ProgramData, C:\, then the drive list, which has no
  // parent row.
  DoubleClick("[parent folder]");
  EXPECT_EQ(dlg->BasePath, "C:\\ProgramData\\");
  DoubleClick("[parent folder]");
  EXPECT_EQ(dlg->BasePath, "C:\\");
  DoubleClick("[parent folder]");
  EXPECT_EQ(dlg->BasePath, "%DRIVES%");
  ASSERT_GE(dlg->RowCount(), 1);
  for (int i = 0; i < dlg->RowCount(); ++i) EXPECT_EQ(dlg->RowKindAt(i), TRemBrowseDlg::kDrive);
  EXPECT_EQ(RowOf("[parent folder]"), -1);

  DoubleClick("C:\\");
  EXPECT_EQ(dlg->BasePath, "C:\\");
  DoubleClick("Data");
  EXPECT_EQ(dlg->BasePath, "C:\\Data\\");
  // Parent first, then folders and files in the server's order.
  EXPECT_EQ(Rows(), (QStringList{"[parent folder]", "Another", "Sub", "a.txt", "b.log"}));
  EXPECT_EQ(dlg->RowKindAt(1), TRemBrowseDlg::kFolder);
  EXPECT_EQ(dlg->RowKindAt(3), TRemBrowseDlg::kFile);
  EXPECT_TRUE(msgs.shown.empty());
}

TEST_F(Browser, ChoosingFolders) {
  // Folders may be chosen and files are left out. The OK caption follows the selection: the
  // current folder with nothing selected, the selected folder with a folder row selected.
  Open(true, false, "C:\\Data\\");
  EXPECT_EQ(Rows(), (QStringList{"[parent folder]", "Another", "Sub"}));  // no files
  EXPECT_EQ(gui::ShownText(dlg->OkCaption()), "OK -> Current Folder");
  EXPECT_TRUE(dlg->OkEnabled());

  dlg->SelectRow(RowOf("Sub"));
  EXPECT_EQ(gui::ShownText(dlg->OkCaption()), "OK -> Selected Folder");
  EXPECT_TRUE(dlg->OkEnabled());
  dlg->SelectRow(RowOf("[parent folder]"));
  EXPECT_FALSE(dlg->OkEnabled());
  dlg->btnOKClick();  // a row of another kind: nothing happens
  EXPECT_TRUE(dlg->isVisible());

  dlg->SelectRow(RowOf("Sub"));
  dlg->btnOKClick();
  EXPECT_EQ(dlg->result(), QDialog::Accepted);
  // A selected folder is handed back without a trailing backslash; the current folder, chosen with
  // no selection, keeps its backslash.
  EXPECT_EQ(dlg->Scelta, "C:\\Data\\Sub");

  // The current folder, with its trailing backslash.
  Open(true, false, "C:\\Data\\");
  dlg->SelectRow(-1);
  dlg->btnOKClick();
  EXPECT_EQ(dlg->result(), QDialog::Accepted);
  EXPECT_EQ(dlg->Scelta, "C:\\Data\\");
}

TEST_F(Browser, ChoosingFiles) {
  // The filter "*.txt" hides b.log but not folders. With folder choice off, OK stays disabled
  // until a file row is selected.
  Open(false, true, "C:\\Data\\", "*.txt");
  EXPECT_EQ(Rows(), (QStringList{"[parent folder]", "Another", "Sub", "a.txt"}));
  EXPECT_EQ(gui::ShownText(dlg->OkCaption()), "OK -> Current Item");
  EXPECT_FALSE(dlg->OkEnabled());
  for (const char* name : {"Sub", "[parent folder]"}) {
    dlg->SelectRow(RowOf(name));
    EXPECT_FALSE(dlg->OkEnabled()) << name;
  }
  dlg->SelectRow(-1);
  dlg->btnOKClick();  // no folder may be chosen
  EXPECT_TRUE(dlg->isVisible());

  dlg->SelectRow(RowOf("a.txt"));
  EXPECT_EQ(gui::ShownText(dlg->OkCaption()), "OK -> Selected File");
  EXPECT_TRUE(dlg->OkEnabled());
  dlg->btnOKClick();
  EXPECT_EQ(dlg->result(), QDialog::Accepted);
  EXPECT_EQ(dlg->Scelta, "C:\\Data\\a.txt");

  // A double-click on a file chooses it; on a folder it only enters it.
  Open(false, true, "C:\\Data\\");
  DoubleClick("Sub");
  EXPECT_TRUE(dlg->isVisible());
  EXPECT_EQ(dlg->BasePath, "C:\\Data\\Sub\\");
  DoubleClick("[parent folder]");
  DoubleClick("b.log");
  EXPECT_EQ(dlg->result(), QDialog::Accepted);
  EXPECT_EQ(dlg->Scelta, "C:\\Data\\b.log");
}

TEST_F(Browser, RefusedPathAbortsWithTheDroppedMessage) {
  // The server answers an exception for a path outside its drives.
  dlg->BasePath = "Q:\\nowhere\\";
  dlg->show();
  ASSERT_TRUE(WaitUntil([&] { return !dlg->isVisible(); }));
  EXPECT_EQ(dlg->result(), TRemBrowseDlg::AbortResult);
  ASSERT_EQ(msgs.shown.size(), 1u);
  EXPECT_EQ(msgs.shown[0].text, kDropped);
}

// Replies a real server never gives end the dialog the same way as a failed call.
TEST(BrowserAgainstBadReplies, EndWithAbort) {
  using mgmt::RtcRecord;
  using mgmt::RtcValue;
  // "folders" carries an integer where the listing reads text, so the record is well formed but
  // unusable.
  RtcRecord wrongField;
  wrongField.Set("realpath", RtcValue::WideString("C:\\"));
  wrongField.Set("folders", RtcValue::Integer(7));
  const struct {
    const char* name;
    RtcValue reply;
  } cases[] = {{"an integer", RtcValue::Integer(5)},
               {"null", RtcValue::Null()},
               {"a server error", RtcValue::Exception("Path refused")},
               {"a record with a field of another kind", RtcValue::Record(wrongField)}};
  IsolatedMachine machine;
  // Each case gets its own endpoint, module, session and dialog, so no state carries over between
  // replies.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Only Browse gets the case's reply; every other call is answered true, so the session is set
    // up normally.
    mgmt::Endpoint fake([&](mgmt::Session&, const mgmt::RtcCall& call) -> RtcValue {
      return call.Name() == "Browse" ? c.reply : RtcValue::Boolean(true);
    });
    auto s = mgmt::TransportSettings::ForConsole();
    // Port 0 lets the system pick a free port, which Bind returns.
    s.ServerPort = static_cast<uint32_t>(fake.Bind("127.0.0.1", 0));
    fake.Start();
    mgmt::ClientModule module(s);
    TQtCallWaiter waiter;
    mgmt::TSSHDMgmtFunx funx(&module, &waiter);
    RecordingMessages msgs;
    TRemBrowseDlg dlg(funx, msgs);
    dlg.BasePath = "C:\\";
    dlg.show();
    ASSERT_TRUE(WaitUntil([&] { return !dlg.isVisible(); }));
    EXPECT_EQ(dlg.result(), TRemBrowseDlg::AbortResult);
    ASSERT_EQ(msgs.shown.size(), 1u);
    EXPECT_EQ(msgs.shown[0].text, kDropped);
    // The abort also hides the wait panel rather than leaving it over the closed dialog.
    EXPECT_FALSE(dlg.WaitPanelVisible());
    fake.Stop();
  }
}

// Through the main window, modally, with the server stopping while the browser is open.
TEST(BrowserInConsole, ServerStoppingMidDialogAbortsAndTheCallerDisconnects) {
  IsolatedMachine machine;
  DevServer server;
  std::filesystem::create_directories(server.DriveC() / "Data");
  server.Start();
  RecordingMessages msgs;
  TMainForm form(&msgs);
  // An empty password, the port as text, then the host.
  form.ConnectToServer(QString(), server.PortText(), "127.0.0.1");
  ASSERT_TRUE(form.Connected());

  bool listed = false;
  // WhenModal runs the callback once the browser is the modal window; driver must stay alive until
  // BrowseRemote returns.
  auto driver = WhenModal<TRemBrowseDlg>([&](TRemBrowseDlg* b) {
    if (!WaitUntil([&] { return b->RowCount() > 0 && !b->WaitPanelVisible(); })) {
      ADD_FAILURE() << "no listing";
      b->close();  // a failure must not leave the modal dialog open
      return;
    }
    listed = true;
    // The server is stopped only after a successful listing, so the double-click on Data makes the
    // call that fails.
    server.Stop();
    for (int i = 0; i < b->RowCount(); ++i) {
      if (b->RowName(i) == "Data") b->SelectRow(i);
    }
    b->GViewDblClick();
  });
  QString chosen = "untouched";
  // The modal browse returns only after the driver has acted; on abort the caller's string is left
  // as it was.
  const BrowseOutcome outcome = form.BrowseRemote({true, false, "C:\\", "*"}, chosen);
  EXPECT_TRUE(listed);
  EXPECT_EQ(outcome, BrowseOutcome::Abort);
  EXPECT_EQ(chosen, "untouched");
  ASSERT_EQ(msgs.shown.size(), 1u);
  EXPECT_EQ(msgs.shown[0].text, kDropped);

  // A server-wide caller then drops the connection: no logout, the disconnected look.
  form.ConnectionDropped();
  EXPECT_FALSE(form.Connected());
  EXPECT_FALSE(form.NotebookVisible());
  EXPECT_EQ(form.StatusText(), "Ready...");
  // Dropping the connection adds no second message.
  EXPECT_EQ(msgs.shown.size(), 1u);
}

TEST(BrowserInConsole, CancelledByClosingTheWindow) {
  IsolatedMachine machine;
  DevServer server;
  server.Start();
  RecordingMessages msgs;
  TMainForm form(&msgs);
  form.ConnectToServer(QString(), server.PortText(), "127.0.0.1");
  auto driver = WhenModal<TRemBrowseDlg>([&](TRemBrowseDlg* b) {
    // Closed even when the listing is late, so that a failure cannot leave the modal dialog open.
    EXPECT_TRUE(WaitUntil([&] { return b->RowCount() > 0 && !b->WaitPanelVisible(); }));
    b->close();
  });
  QString chosen;
  // Closing the window counts as Cancel: the connection stays up and nothing is shown.
  EXPECT_EQ(form.BrowseRemote({true, false, "%DRIVES%", "*"}, chosen), BrowseOutcome::Cancel);
  EXPECT_TRUE(form.Connected());
  EXPECT_TRUE(msgs.shown.empty());
}

}  // namespace
}  // namespace ward::console::test

namespace ward::console::test {
namespace {

// Records a real server never sends but that are still records: fields missing, lines without a name,
// names with odd bytes. The listing shows what there is, in the server's order, and stays usable.
TEST(BrowserAgainstOddRecords, ShowWhatThereIs) {
  using mgmt::RtcRecord;
  using mgmt::RtcValue;
  // Only a path, so the listing holds just the parent row.
  RtcRecord onlyPath;
  onlyPath.Set("realpath", RtcValue::WideString("C:\\X\\"));
  RtcRecord noPath;
  // No realpath, so BasePath becomes empty. The lines z, an empty line, "C:\A\" and y lose the
  // empty line in SplitLines. "C:\A\" yields an empty name that still gets a row, which makes the
  // parent row plus 3, or 4.
  noPath.Set("folders", RtcValue::WideString("C:\\A\\z\r\n\r\nC:\\A\\\r\nC:\\A\\y"));
  std::string many;
  // 20000 file lines give the parent row plus 20000, with f19999 last because the server's order
  // is kept.
  for (int i = 0; i < 20000; ++i) many += "C:\\B\\f" + std::to_string(i) + "\r\n";
  RtcRecord manyFiles;
  manyFiles.Set("realpath", RtcValue::WideString("C:\\B\\"));
  manyFiles.Set("files", RtcValue::WideString(many));
  const struct {
    const char* name;
    RtcRecord reply;
    QString current;
    int rows;
    QString first, last;
  } cases[] = {
      {"only the path", onlyPath, "C:\\X\\", 1, "[parent folder]", "[parent folder]"},
      {"no path", noPath, "", 4, "[parent folder]", "y"},
      {"twenty thousand files", manyFiles, "C:\\B\\", 20001, "[parent folder]", "f19999"},
  };
  IsolatedMachine machine;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    mgmt::Endpoint fake([&](mgmt::Session&, const mgmt::RtcCall& call) -> RtcValue {
      return call.Name() == "Browse" ? RtcValue::Record(c.reply) : RtcValue::Boolean(true);
    });
    auto s = mgmt::TransportSettings::ForConsole();
    s.ServerPort = static_cast<uint32_t>(fake.Bind("127.0.0.1", 0));
    fake.Start();
    mgmt::ClientModule module(s);
    TQtCallWaiter waiter;
    mgmt::TSSHDMgmtFunx funx(&module, &waiter);
    RecordingMessages msgs;
    TRemBrowseDlg dlg(funx, msgs);
    // Files are included so that "files" in the reply is listed.
    dlg.IncludeFiles = true;
    dlg.BasePath = "C:\\";
    dlg.show();
    ASSERT_TRUE(WaitUntil([&] { return dlg.RowCount() > 0 && !dlg.WaitPanelVisible(); }));
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_TRUE(msgs.shown.empty());
    EXPECT_EQ(dlg.BasePath, c.current);
    ASSERT_EQ(dlg.RowCount(), c.rows);
    EXPECT_EQ(dlg.RowName(0), c.first);
    EXPECT_EQ(dlg.RowName(c.rows - 1), c.last);
    // The dialog is closed before the endpoint stops, so no call is left pending on a stopped
    // server.
    dlg.reject();
    fake.Stop();
  }
}

}  // namespace
}  // namespace ward::console::test

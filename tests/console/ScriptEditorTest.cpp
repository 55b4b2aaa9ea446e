// The event-script editor: which list each event position edits, adding scripts picked on a real
// ward-devserver, removing and moving entries, and the editor reused for a user's scripts.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>

#include "SettingsPagesTestSupport.h"
#include "console/settings/UScriptEditor.h"
#include "console/settings/USettingsPages.h"
#include "model/USSHEventHandlers.h"

namespace ward::console::test {
namespace {

// Tests drive a TScriptEditor through its event combo box, its script list widget and its buttons,
// checking that each combo position reads and writes one list of the TSSHEventHandlers given by
// SetEventHandlers. Setup picks the scope (21 server-wide positions, 20 per user) and, in the
// server tests, the context and key-file source used to browse a ward-devserver for scripts.
// Button clicks store the widget's rows back into the handlers and emit ScriptListStored, while
// switching events or users only refills the widget. Shown reads the widget's rows as strings so
// each test can compare them with expected lines.
std::vector<std::string> Shown(const TScriptEditor& ed) {
  std::vector<std::string> out;
  for (int i = 0; i < ed.lbScripts()->count(); ++i)
    out.push_back(ed.lbScripts()->item(i)->text().toStdString());
  return out;
}

using Lines = std::vector<std::string>;

TEST(ScriptEditor, EachPositionEditsItsOwnEventList) {
  using H = model::TSSHEventHandlers;
  // Each row pairs a combo position with its visible text and a pointer-to-member returning the
  // list that position must fill.
  const struct {
    int position;
    const char* text;
    model::TStringList* (H::*list)();
  } cases[] = {
      {0, "when user requests PKI authentication", &H::OnAuthPKI},
      {6, "before renaming a directory", &H::OnSftpBeforeRenDir},
      {7, "before deleting a directory", &H::OnSftpBeforeDelDir},
      {8, "before starting the upload of a file", &H::OnSftpBeforePutFile},
      {10, "before opening a file for both upload and download", &H::OnSftpBeforeModFile},
      {19, "before opening a server forwarding channel", &H::OnBeforeOpenServerFwd},
      {20, "before sending server ID to client", &H::OnSftpBeforeSendSoftwareID},
  };
  TScriptEditor ed;
  // A null context and empty key-file source are enough here: this test never browses, it only
  // uses the combo and list.
  ed.Setup(TScriptScope::ServerWide, nullptr, {});
  EXPECT_EQ(ed.cbScripts()->count(), 21);
  EXPECT_EQ(ed.grpScripts()->title(), "Server-wide Event Handlers");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.position);
    // Fresh handlers per case, so the count of filled lists below sees only the one line this case
    // stores.
    H handlers;
    ed.SetEventHandlers(&handlers);
    ed.cbScripts()->setCurrentIndex(c.position);
    EXPECT_EQ(ed.cbScripts()->currentText(), c.text);
    ed.lbScripts()->addItem(QStringLiteral("C:\\s\\a.cmd"));
    // Copies the widget's rows, added straight to the list widget above, into the list of the
    // current position.
    ed.StoreScriptList();
    EXPECT_EQ((handlers.*c.list)()->Lines(), Lines{"C:\\s\\a.cmd"});
    int filled = 0;
    // Summing over all kListCount lists and expecting exactly 1 proves no other position received
    // the line.
    for (int i = 0; i < H::kListCount; ++i) filled += handlers.List(i).Count();
    EXPECT_EQ(filled, 1) << "no other list is touched";
    EXPECT_EQ(handlers.OnClientConnection(), nullptr);
  }

  TScriptEditor perUser;
  perUser.Setup(TScriptScope::PerUser, nullptr, {});
  // Per user, position 19 still opens a server forwarding channel, and the server ID event
  // (server-wide position 20) is absent.
  ASSERT_EQ(perUser.cbScripts()->count(), 20);
  EXPECT_EQ(perUser.cbScripts()->itemText(19), "before opening a server forwarding channel");
  EXPECT_EQ(perUser.cbScripts()->findText("before sending server ID to client"), -1);
}

TEST(ScriptEditor, RemoveAndMoveKeepTheOrderAndStoreEveryTime) {
  model::TSSHEventHandlers handlers;
  handlers.OnSftpClosed()->SetLines({"a", "b", "c", "d", "e"});
  TScriptEditor ed;
  ed.Setup(TScriptScope::ServerWide, nullptr, {});
  ed.SetEventHandlers(&handlers);
  ed.cbScripts()->setCurrentIndex(15);
  ASSERT_EQ(Shown(ed), (Lines{"a", "b", "c", "d", "e"}));
  // Counts ScriptListStored; every button click below emits it once, even when the order does not
  // change.
  QSignalSpy stored(&ed, &TScriptEditor::ScriptListStored);

  // Buttons that change nothing still store (and so mark the settings unsaved).
  ed.lbScripts()->clearSelection();
  ed.btnRemoveScript()->click();
  ed.lbScripts()->setCurrentRow(0);
  ed.btnMoveUp()->click();
  ed.lbScripts()->setCurrentRow(4);
  ed.btnMoveDown()->click();
  EXPECT_EQ(handlers.OnSftpClosed()->Lines(), (Lines{"a", "b", "c", "d", "e"}));
  // Remove with nothing selected, up at the top row and down at the last row leave the order as it
  // was, yet each click stored: 3.
  EXPECT_EQ(stored.count(), 3);

  ed.lbScripts()->setCurrentRow(1);
  // Row 1 "b" moves to row 2: a, c, b, d, e.
  ed.btnMoveDown()->click();
  EXPECT_EQ(handlers.OnSftpClosed()->Lines(), (Lines{"a", "c", "b", "d", "e"}));
  EXPECT_EQ(ed.lbScripts()->currentItem()->text(), "b") << "the moved entry stays focused";
  ed.btnMoveDown()->click();
  // After the second move down "b" is at row 3 (a, c, d, b, e); three moves up take it through
  // rows 2 and 1 to row 0: b, a, c, d, e.
  for (int i = 0; i < 3; ++i) ed.btnMoveUp()->click();
  EXPECT_EQ(handlers.OnSftpClosed()->Lines(), (Lines{"b", "a", "c", "d", "e"}));
  EXPECT_EQ(ed.lbScripts()->currentRow(), 0);

  ed.lbScripts()->clearSelection();
  for (int row : {1, 3, 4}) ed.lbScripts()->item(row)->setSelected(true);
  // Rows 1, 3 and 4 of b, a, c, d, e are "a", "d" and "e", so b and c remain.
  ed.btnRemoveScript()->click();
  EXPECT_EQ(Shown(ed), (Lines{"b", "c"}));
  EXPECT_EQ(handlers.OnSftpClosed()->Lines(), (Lines{"b", "c"}));
  // 3 no-op clicks, 2 moves down, 3 moves up and 1 remove make 9 stores.
  EXPECT_EQ(stored.count(), 9);
}

TEST(ScriptEditor, SwitchingEventsShowsEachListWithoutStoring) {
  model::TSSHEventHandlers handlers;
  handlers.OnAuthPwd()->SetLines({"x"});
  handlers.OnAuthKbd()->SetLines({"y", "z"});
  TScriptEditor ed;
  ed.Setup(TScriptScope::ServerWide, nullptr, {});
  ed.SetEventHandlers(&handlers);
  QSignalSpy stored(&ed, &TScriptEditor::ScriptListStored);
  // Position 2 shows the OnAuthKbd list and position 1 OnAuthPwd; position 3 has an empty list.
  ed.cbScripts()->setCurrentIndex(2);
  EXPECT_EQ(Shown(ed), (Lines{"y", "z"}));
  ed.cbScripts()->setCurrentIndex(1);
  EXPECT_EQ(Shown(ed), (Lines{"x"}));
  ed.cbScripts()->setCurrentIndex(3);
  EXPECT_TRUE(Shown(ed).empty());
  EXPECT_EQ(stored.count(), 0);

  // The shown list is a copy: editing it alone does not reach the handlers.
  ed.cbScripts()->setCurrentIndex(1);
  ed.lbScripts()->addItem(QStringLiteral("not stored"));
  EXPECT_EQ(handlers.OnAuthPwd()->Lines(), (Lines{"x"}));
}

TEST(ScriptEditor, PerUserEditorFollowsTheUserItIsGiven) {
  model::TSSHUserCfg ucfg;
  model::TSSHUserCollectionItem& alice = ucfg.Users()->Add();
  model::TSSHUserCollectionItem& bob = ucfg.Users()->Add();
  alice.EventHandlers()->OnSftpBeforeListDir()->SetLines({"alice.cmd"});
  bob.EventHandlers()->OnSftpBeforeListDir()->SetLines({"bob1.cmd", "bob2.cmd"});

  TScriptEditor ed;
  ed.Setup(TScriptScope::PerUser, nullptr, {});
  ed.SetEventHandlers(alice.EventHandlers());
  // Called directly after SetEventHandlers so the widget reloads from the new handlers; position 5
  // then shows alice's OnSftpBeforeListDir list.
  ed.cbScriptsChange();
  ed.cbScripts()->setCurrentIndex(5);
  EXPECT_EQ(Shown(ed), Lines{"alice.cmd"});

  // The dialog is opened again for another user: the same event, that user's list.
  ed.SetEventHandlers(bob.EventHandlers());
  ed.cbScriptsChange();
  // Changing the handlers keeps the chosen event, so only the list contents change.
  EXPECT_EQ(ed.cbScripts()->currentIndex(), 5);
  EXPECT_EQ(Shown(ed), (Lines{"bob1.cmd", "bob2.cmd"}));
  ed.lbScripts()->setCurrentRow(1);
  ed.btnMoveUp()->click();
  // The move stores into bob's list alone; alice's list keeps its single entry.
  EXPECT_EQ(bob.EventHandlers()->OnSftpBeforeListDir()->Lines(), (Lines{"bob2.cmd", "bob1.cmd"}));
  EXPECT_EQ(alice.EventHandlers()->OnSftpBeforeListDir()->Lines(), Lines{"alice.cmd"});
}

class ScriptEditorServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Two scripts beside the key file and an empty folder under C:\Other give the browser
    // something to list in each base path used below.
    WriteFile(server.DriveC() / "Keys" / "scripts" / "audit.cmd", "rem");
    WriteFile(server.DriveC() / "Keys" / "scripts" / "notify.cmd", "rem");
    std::filesystem::create_directories(server.DriveC() / "Other" / "scripts");
    server.Start();
    ctx = std::make_unique<TestContext>(server.Port());
    ASSERT_TRUE(ctx->Login());
    model::TSSHDConfig c;
    c.SetServerKeyFile("C:\\Keys\\host.pem");
    c.EventHandlers()->OnFileUploaded()->SetLines({"C:\\old.cmd"});
    // The configuration is saved on the server and read back before the pages are filled, so they
    // start from the server's state with nothing unsaved.
    ASSERT_TRUE(ctx->funx.SetConf(c.AsXML()));
    ctx->conf.SetFromXML(ctx->funx.GetConf());
    pages = std::make_unique<TSettingsPages>(*ctx);
    pages->FillSettingsPages();
  }

  DevServer server;
  std::unique_ptr<TestContext> ctx;
  std::unique_ptr<TSettingsPages> pages;
};

TEST_F(ScriptEditorServerTest, AddedScriptsReachTheServerWithTheSettings) {
  TScriptEditor& ed = pages->ScriptEditor();
  auto* save = pages->findChild<QPushButton*>(QStringLiteral("btnSaveOpt"));
  // Position 13 is the OnFileUploaded list seeded in SetUp.
  ed.cbScripts()->setCurrentIndex(13);
  EXPECT_EQ(Shown(ed), Lines{"C:\\old.cmd"});
  EXPECT_FALSE(save->isEnabled()) << "choosing an event changes nothing";

  // Cancelled: nothing changes.
  ed.btnAddScript()->click();
  EXPECT_EQ(Shown(ed), Lines{"C:\\old.cmd"});
  EXPECT_FALSE(save->isEnabled());

  // The browser must open in the scripts folder beside C:\Keys\host.pem, then the driver opens
  // notify.cmd.
  ctx->browseDriver = [](TRemBrowseDlg& dlg) {
    EXPECT_EQ(dlg.CurrentPathText(), "C:\\Keys\\scripts\\");
    OpenRow(dlg, "notify.cmd");
  };
  ed.btnAddScript()->click();
  ed.btnAddScript()->click();  // the same script twice is allowed
  ASSERT_EQ(ctx->requests.size(), 3u);
  EXPECT_EQ(ctx->requests[1].BasePath, "C:\\Keys\\scripts\\") << "next to the key file";
  EXPECT_FALSE(ctx->requests[1].CanSelectFolder);
  EXPECT_TRUE(ctx->requests[1].IncludeFiles);
  EXPECT_EQ(ctx->requests[1].FileFilt, "*");
  const Lines expected{"C:\\old.cmd", "C:\\Keys\\scripts\\notify.cmd", "C:\\Keys\\scripts\\notify.cmd"};
  EXPECT_EQ(Shown(ed), expected);
  // Each pick stores straight into ctx->conf, which enables the save button.
  EXPECT_EQ(ctx->conf.EventHandlers()->OnFileUploaded()->Lines(), expected);
  EXPECT_TRUE(save->isEnabled());

  // The picker follows the key-file field as shown, not the saved configuration.
  pages->findChild<QLineEdit*>(QStringLiteral("edKeyFile"))->setText("C:\\Other\\k.pem");
  ctx->browseDriver = [](TRemBrowseDlg& dlg) { dlg.reject(); };
  ed.btnAddScript()->click();
  // From the unsaved key file C:\Other\k.pem the base path becomes C:\Other\scripts\.
  EXPECT_EQ(ctx->requests.back().BasePath, "C:\\Other\\scripts\\");
  // Restores the key file so the saved configuration matches what SetUp stored.
  pages->findChild<QLineEdit*>(QStringLiteral("edKeyFile"))->setText("C:\\Keys\\host.pem");

  save->click();
  EXPECT_TRUE(ctx->messages.shown.empty());
  AdminClient admin(server.Port());
  // A separate admin client reads the configuration back from the server, showing the lines were
  // uploaded with the settings.
  EXPECT_EQ(admin.Conf()->EventHandlers()->OnFileUploaded()->Lines(), expected);
  EXPECT_EQ(ed.cbScripts()->currentIndex(), 13) << "the selection survives the refill";
  EXPECT_EQ(Shown(ed), expected);
}

// A script whose path no configuration document can carry is refused with a warning and not listed.
// No real server lists such a name, so the browser's answer is given.
TEST_F(ScriptEditorServerTest, UnstorableScriptPathIsRefused) {
  TScriptEditor& ed = pages->ScriptEditor();
  ed.cbScripts()->setCurrentIndex(13);
  // The U+0001 in the name is the control character the warning below refers to.
  ctx->browseAnswer = QStringLiteral("C:\\Keys\\scripts\\bad") + QChar(0x01) + QStringLiteral(".cmd");
  ed.btnAddScript()->click();
  ASSERT_EQ(ctx->messages.shown.size(), 1u);
  EXPECT_EQ(ctx->messages.shown[0].text,
            "The field \"Scripts to be run\" holds a control character that cannot be stored. Remove it and "
            "try again.");
  EXPECT_EQ(Shown(ed), Lines{"C:\\old.cmd"});
  EXPECT_EQ(ctx->conf.EventHandlers()->OnFileUploaded()->Lines(), Lines{"C:\\old.cmd"});
  // The refusal stores nothing, so the settings stay unmodified.
  EXPECT_FALSE(pages->SaveSettingsEnabled());
}

TEST_F(ScriptEditorServerTest, LostConnectionWhilePickingAScript) {
  // With the server stopped, every browse request below fails.
  server.Stop();

  // Server-wide: the console drops the connection.
  pages->ScriptEditor().btnAddScript()->click();
  // In server-wide scope the failed browse drops the connection once and shows one message.
  EXPECT_EQ(ctx->dropped, 1);
  ASSERT_EQ(ctx->messages.shown.size(), 1u) << "the browser says why";
  EXPECT_EQ(ctx->messages.shown[0].text,
            "An error occurred while communicating with the Wardmere server, connection has been dropped, "
            "please reconnect.");

  // Per user: the editor only reports it; the user dialog decides.
  TScriptEditor perUser;
  // This editor gets the context and a key-file source; on failure it emits BrowseAborted, stores
  // nothing and leaves the drop count at 1.
  perUser.Setup(TScriptScope::PerUser, ctx.get(), [] { return QStringLiteral("C:\\Keys\\host.pem"); });
  model::TSSHEventHandlers handlers;
  perUser.SetEventHandlers(&handlers);
  QSignalSpy aborted(&perUser, &TScriptEditor::BrowseAborted);
  QSignalSpy stored(&perUser, &TScriptEditor::ScriptListStored);
  perUser.btnAddScript()->click();
  EXPECT_EQ(aborted.count(), 1);
  EXPECT_EQ(stored.count(), 0);
  EXPECT_EQ(ctx->dropped, 1);
}

}  // namespace
}  // namespace ward::console::test

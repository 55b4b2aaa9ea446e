// The users page and the user dialog in the main window, against the real ward-devserver: what the
// administrator does in the dialog reaches the server's users.xml, and what must not, does not.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>

#include "ConsoleTestSupport.h"
#include "console/settings/UAddEditNet.h"
#include "console/settings/UScriptEditor.h"
#include "console/settings/USettingsIPEdit.h"
#include "console/shell/UMain.h"
#include "console/users/UAddEditUsr.h"
#include "console/users/UAddEditVF.h"
#include "console/users/UAddPK.h"
#include "console/users/UFolderKeyModels.h"
#include "console/users/UManageKeys.h"
#include "console/users/UUsersPage.h"
#include "console/users/UVirtFolders.h"
#include "console/users/UserTexts.h"
#include "console/users/UsersModel.h"
#include "gui/Accessibility.h"
#include "keys/SshKey.h"
#include "model/UUserList.h"
#include "platform/CodePage.h"

namespace ward::console::test {
namespace {

using gui::testing::RecordingMessages;
using gui::testing::TMessageKind;
using model::TSSHUserCollectionItem;

// Compared word for word in the tests that stop the server while an action is under way.
const QString kDropped = QStringLiteral(
    "An error occurred while communicating with the Wardmere server, connection has been dropped, please "
    "reconnect.");

// Each test gets an isolated machine, a fresh dev server holding three seeded users, and a main
// window connected to it; page and dlg point into that window and live only as long as form does.
class Users : public ::testing::Test {
 protected:
  void SetUp() override {
    server.Start();
    // Seeding has to come before ConnectToServer, because the users page fills from the server's
    // users.xml when the window connects.
    Seed();
    // Every message box goes to msgs, so tests can read what was shown and answer confirmations
    // from a queue.
    form = std::make_unique<TMainForm>(&msgs);
    form->ConnectToServer(QString(), server.PortText(), "127.0.0.1");
    ASSERT_TRUE(form->Connected());
    page = form->UsersPage();
    // The page keeps a single user dialog that both Add and Edit reuse; the test that opens Add
    // after an Edit depends on this.
    dlg = &page->UserDlg();
  }

  // alice (enabled, password, one folder, a script), bob (disabled), carol (enabled).
  void Seed() {
    model::TSSHUserCfg cfg;
    auto& alice = cfg.Users()->Add();
    alice.SetUsername("alice");
    alice.SetHomeDir("C:\\Users\\alice");
    alice.SetPassword("alice-pw");
    alice.SetAuthTypes(model::kAuthPassword | model::kAuthKeyboard);
    alice.SetAllowSSH(true);
    // The second item holds a comma, so it is stored quoted; the dialog has to decode it back to
    // the single item "odd, item".
    alice.SetAllowedIPs("10.0.0.1,\"odd, item\"");
    alice.VirtualFolders()->Add().SetVirtualDir("shared");
    alice.EventHandlers()->OnSftpBeforeListDir()->Add("C:\\scripts\\list.cmd");
    auto& bob = cfg.Users()->Add();
    bob.SetUsername("bob");
    bob.SetHomeDir("C:\\Users\\bob");
    // bob is the only disabled user, so the status order puts him last.
    bob.SetAccountStatus(model::asDisabled);
    bob.SetDescription("build robot");
    auto& carol = cfg.Users()->Add();
    carol.SetUsername("carol");
    carol.SetHomeDir("D:\\carol");
    // The users go straight to the server's administration channel before any window connects.
    ASSERT_TRUE(server.Admin()->SetUsers(cfg.AsXML()));
  }

  // What the server stored, read from its users.xml.
  std::shared_ptr<model::TSSHUserCfg> ServerFile() {
    auto cfg = std::make_shared<model::TSSHUserCfg>();
    // This reads the stored file directly, so a test sees only what actually reached the disk; it
    // uses EXPECT because gtest's ASSERT only works in functions that return void.
    EXPECT_TRUE(cfg->LoadFromFile(server.Data() / "users.xml"));
    return cfg;
  }
  const TSSHUserCollectionItem* Find(const std::shared_ptr<model::TSSHUserCfg>& cfg,
                                     const std::string& name) {
    const int i = cfg->Users()->FindUser(name);
    // FindUser gives a negative index for an absent name, and this turns it into nullptr so tests
    // can check that a user was deleted.
    return i < 0 ? nullptr : &cfg->Users()->Items(i);
  }

  // Runs action with act inside the user dialog; a dialog that act left open is cancelled.
  void WithDialog(QAction* action, const std::function<void(TUserDlg*)>& act) {
    // If the action never opened a TUserDlg, for example because it was disabled, act would not
    // run and its checks would be skipped without notice; ran turns that into a failure.
    bool ran = false;
    auto driver = WhenModal<TUserDlg>([&](TUserDlg* d) {
      ran = true;
      act(d);
      // Cancelling a dialog that act left open ends its modal loop, so trigger returns even when a
      // check inside act failed before OK was clicked.
      if (d->isVisible()) d->btnCancel()->click();
    });
    action->trigger();
    EXPECT_TRUE(ran);
  }
  void Edit(const std::string& name, const std::function<void(TUserDlg*)>& act) {
    // The selection goes by database position, not by grid row, because the grid is sorted and may
    // be filtered.
    page->SelectPosition(form->UCfg().Users()->FindUser(name));
    // Edit is only enabled while a user is selected; before the first selection it is disabled.
    ASSERT_TRUE(form->actEditUser->isEnabled());
    WithDialog(form->actEditUser, act);
  }
  // The user names in the grid's row order.
  QStringList GridNames() {
    QStringList out;
    // Reading through the proxy gives the sorted and filtered view, not the database order.
    for (int r = 0; r < page->Proxy().rowCount(); ++r)
      out << page->Proxy().index(r, TUsersModel::kColUsername).data().toString();
    return out;
  }
  std::vector<QString> Warnings() { return Texts(msgs, TMessageKind::Warning); }

  IsolatedMachine machine;
  DevServer server;
  RecordingMessages msgs;
  std::unique_ptr<TMainForm> form;
  TUsersPage* page = nullptr;
  TUserDlg* dlg = nullptr;
};

TEST_F(Users, GridSortsByStatusAfterConnectThenByTheColumnsClicked) {
  // Right after connecting the status column orders the rows (enabled before disabled).
  EXPECT_EQ(page->fLastSort, 1);
  EXPECT_EQ(GridNames(), QStringList({"alice", "carol", "bob"}));
  QTableView* grid = page->UGrid();
  EXPECT_TRUE(grid->isColumnHidden(TUsersModel::kColPosition));
  EXPECT_FALSE(grid->horizontalHeader()->sectionsMovable());
  EXPECT_EQ(grid->selectionBehavior(), QAbstractItemView::SelectRows);
  EXPECT_EQ(grid->selectionMode(), QAbstractItemView::SingleSelection);
  // The two leading columns have no header text; the status column speaks through its icon and its
  // tooltip instead.
  const QStringList headers = {"", "", "Username", "Home Directory", "SSH", "SFTP", "FWD"};
  for (int c = 0; c < headers.size(); ++c)
    EXPECT_EQ(page->Model().headerData(c, Qt::Horizontal).toString(), headers[c]);
  auto tip = [&](int row, int col) { return page->Proxy().index(row, col).data(Qt::ToolTipRole).toString(); };
  EXPECT_EQ(tip(0, TUsersModel::kColStatus), "Enabled");
  EXPECT_EQ(tip(2, TUsersModel::kColStatus), "Disabled");
  EXPECT_EQ(tip(0, TUsersModel::kColSSH), "Allowed");
  // alice was seeded with SSH allowed and SFTP not set, so her SFTP tooltip reads Denied.
  EXPECT_EQ(tip(0, TUsersModel::kColSFTP), "Denied");
  EXPECT_FALSE(
      page->Proxy().index(0, TUsersModel::kColStatus).data(Qt::DecorationRole).value<QIcon>().isNull());

  // Header clicks: user name, again (reversed); the status column does not sort.
  page->HeaderClicked(TUsersModel::kColUsername);
  EXPECT_EQ(GridNames(), QStringList({"alice", "bob", "carol"}));
  page->HeaderClicked(TUsersModel::kColUsername);
  EXPECT_EQ(GridNames(), QStringList({"carol", "bob", "alice"}));
  // A click on the status column leaves both the row order and fLastSort on the user name.
  page->HeaderClicked(TUsersModel::kColStatus);
  EXPECT_EQ(GridNames(), QStringList({"carol", "bob", "alice"}));
  EXPECT_EQ(page->fLastSort, TUsersModel::kColUsername);
  // A refill keeps the administrator's order; the hidden number maps a row back to its user.
  page->FillUserGrid();
  EXPECT_EQ(GridNames(), QStringList({"carol", "bob", "alice"}));

  // The filter narrows by name, home directory or description, ignoring case, and changes nothing else.
  struct Case {
    const char* filter;
    QStringList shown;
  } cases[] = {{"BO", {"bob"}},
               {"robot", {"bob"}},
               {"d:\\", {"carol"}},
               {"users", {"bob", "alice"}},
               {"", {"carol", "bob", "alice"}}};
  // Each filter keeps the reversed name order: "users" matches the home directories of alice and
  // bob, and "d:\\" matches carol's only because case is ignored.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    page->edFilter()->setText(QString::fromUtf8(c.filter));
    EXPECT_EQ(GridNames(), c.shown);
  }
  page->edFilter()->setText("ROBOT");
  // The counter compares the rows shown with every user in the database.
  EXPECT_EQ(page->lblCount()->text(), "1 of 3 users shown");
  page->UGrid()->selectRow(0);
  // bob is the only row shown, and he sits at position 1 in the seeded order alice, bob, carol, so
  // the hidden position column maps the row back correctly.
  EXPECT_EQ(page->SelectedPosition(), 1);  // bob's place in the database
  EXPECT_TRUE(form->actEditUser->isEnabled());
  EXPECT_EQ(page->fLastSort, TUsersModel::kColUsername);
  // Filtering and sorting leave the database alone, with all three users still in it.
  EXPECT_EQ(form->UCfg().Users()->Count(), 3);

  // With one user there is nothing to re-sort: the header keeps its first mark (user name).
  model::TSSHUserCfg one;
  one.Users()->Add().SetUsername("solo");
  // The server now holds a single user, so a second window connects to a grid with one row.
  ASSERT_TRUE(server.Admin()->SetUsers(one.AsXML()));
  TMainForm other(&msgs);
  other.ConnectToServer(QString(), server.PortText(), "127.0.0.1");
  EXPECT_EQ(other.UsersPage()->Proxy().rowCount(), 1);
  // With one row there is no status sort to apply, so the indicator stays on the user name while
  // fLastSort still holds 1.
  EXPECT_EQ(other.UsersPage()->UGrid()->horizontalHeader()->sortIndicatorSection(),
            TUsersModel::kColUsername);
  EXPECT_EQ(other.UsersPage()->fLastSort, 1);
  // Both windows share the recorder, so an empty list means neither of them showed a message.
  EXPECT_TRUE(msgs.shown.empty());
}

TEST_F(Users, AddEditAndDeleteReachTheServer) {
  EXPECT_TRUE(form->actAddUser->isEnabled());
  // Nothing is selected yet, so Edit is off.
  EXPECT_FALSE(form->actEditUser->isEnabled());
  // Thirty days ahead keeps the refusal of past dates from firing.
  const QDateTime disableAt = QDateTime::currentDateTime().addDays(30);
  WithDialog(form->actAddUser, [&](TUserDlg* d) {
    EXPECT_TRUE(d->edUsername()->isEnabled());
    // A new user's dialog puts the cursor in the name field; on edit the name field is disabled
    // and focus goes to the home directory.
    EXPECT_EQ(d->focusWidget(), d->edUsername());
    d->edUsername()->setText("dave");
    d->edHomeDir()->setText("C:\\Users\\dave");
    d->txDesc()->setPlainText("Dave's account");
    // The passwords only match once blanks are trimmed; without the trimming the mismatch warning
    // would appear.
    d->edPwd1()->setText(" dave-pw ");
    d->edPwd2()->setText("dave-pw");
    // The inverter flips each file box; starting from all clear, it sets all five, while
    // canMakeDir belongs to the directory row and stays off.
    d->btnFilePerm()->click();  // all five file flags
    d->cbDList()->setChecked(true);
    for (QCheckBox* b :
         {d->cbPass(), d->cbWinPasswd(), d->cbPK(), d->cbKI(), d->cbSSH(), d->cbSFTP(), d->cbStageGuard()})
      b->setChecked(true);
    d->rbAll()->setChecked(true);
    // Index 1 of the status box is "Disabled", as the edit further on reads back.
    d->cbEnabled()->setCurrentIndex(1);
    d->cbAutoDisable()->setChecked(true);
    d->dtDisableWhen()->setDateTime(disableAt);
    d->lbAllowIPs()->addItems({"10.0.0.1", "a b,\"c\""});
    d->lbAllowFwd()->addItem("10.1.0.0/255.255.0.0");
    d->btnOK()->click();
  });
  // No message and a clear fUsersChg together mean the upload was accepted.
  EXPECT_TRUE(msgs.shown.empty());
  EXPECT_FALSE(form->fUsersChg);
  {
    const auto stored = ServerFile();
    const TSSHUserCollectionItem* u = Find(stored, "dave");
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->HomeDir(), "C:\\Users\\dave");
    EXPECT_EQ(u->Description(), "Dave's account");
    EXPECT_TRUE(u->PasswordValid("dave-pw"));  // trimmed before hashing
    // Read from the other tests: 4 is password authentication and 16 is keyboard-interactive,
    // which leaves 2 as the key bit that a new user keeps.
    EXPECT_EQ(u->AuthTypes(), 4 + 2 + 16);     // a new user keeps the key bit
    EXPECT_TRUE(u->AuthAll());
    EXPECT_TRUE(u->WinPasswd());
    EXPECT_EQ(u->AccountStatus(), model::asDisabled);
    EXPECT_TRUE(u->Permissions()->canGetFile() && u->Permissions()->canRenFile() &&
                u->Permissions()->canListDir());
    EXPECT_FALSE(u->Permissions()->canMakeDir());
    EXPECT_TRUE(u->AllowSSH() && u->AllowSFTP() && !u->AllowForward() && u->UseStageGuard());
    EXPECT_TRUE(u->AutoDisable());
    // The document keeps six significant digits of the day count.
    EXPECT_NEAR(u->AutoDisWhen(), DateTimeToDays(disableAt), 0.05);
    // The item a b,"c" holds a blank, a comma and quotes, so it is quoted and its inner quotes are
    // doubled.
    EXPECT_EQ(u->AllowedIPs(), "10.0.0.1,\"a b,\"\"c\"\"\"");
    EXPECT_EQ(u->AllowedFwd(), "10.1.0.0/255.255.0.0");
  }
  // The salt is kept so the edit can show that a password left untouched is not hashed again.
  const std::string salt = Find(ServerFile(), "dave")->Salt();

  // Edit: everything loads back; untouched password; no keys drops the key bit; WinPasswd needs cbPass.
  Edit("dave", [&](TUserDlg* d) {
    EXPECT_FALSE(d->edUsername()->isEnabled());
    EXPECT_EQ(d->focusWidget(), d->edHomeDir());
    // For an existing user, both password fields hold the kNoChange marker in place of the stored
    // hash.
    EXPECT_EQ(d->edPwd1()->text(), TUserDlg::kNoChange);
    EXPECT_EQ(d->edPwd2()->text(), TUserDlg::kNoChange);
    EXPECT_EQ(d->lbAllowIPs()->count(), 2);
    EXPECT_EQ(d->lbAllowIPs()->item(1)->text(), "a b,\"c\"");
    EXPECT_TRUE(d->dtDisableWhen()->isEnabled());
    EXPECT_TRUE(d->cbWinPasswd()->isEnabled() && d->cbWinPasswd()->isChecked());
    EXPECT_EQ(d->cbEnabled()->currentText(), "Disabled");
    EXPECT_TRUE(d->rbAll()->isChecked());
    d->cbPass()->setChecked(false);
    EXPECT_FALSE(d->cbWinPasswd()->isEnabled());
    // Unchecking cbPass disables cbWinPasswd but leaves its tick; the stored result still has
    // WinPasswd false.
    EXPECT_TRUE(d->cbWinPasswd()->isChecked());
    d->edHomeDir()->setText("E:\\dave");
    d->btnOK()->click();
  });
  EXPECT_TRUE(msgs.shown.empty());
  {
    const auto stored = ServerFile();
    const TSSHUserCollectionItem* u = Find(stored, "dave");
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->HomeDir(), "E:\\dave");
    EXPECT_EQ(u->Salt(), salt);
    EXPECT_TRUE(u->PasswordValid("dave-pw"));
    // Only keyboard-interactive is left: cbPass was unchecked, and the key bit went because dave
    // has no keys.
    EXPECT_EQ(u->AuthTypes(), 16);
    EXPECT_FALSE(u->WinPasswd());
    EXPECT_EQ(u->Description(), "Dave's account");
  }

  // Delete, first answered No, then Yes; the Delete key asks the same question.
  page->SelectPosition(form->UCfg().Users()->FindUser("dave"));
  // QueueAnswer supplies the reply to the next confirmation; "No" keeps dave on the server.
  msgs.QueueAnswer(false);
  QTest::keyClick(page->UGrid(), Qt::Key_Delete);
  EXPECT_NE(Find(ServerFile(), "dave"), nullptr);
  msgs.QueueAnswer(true);
  form->actDelUser->trigger();
  // The Delete key and the action both ask the same question, once each.
  EXPECT_EQ(Texts(msgs, TMessageKind::Confirm), std::vector<QString>({"Are you sure?", "Are you sure?"}));
  EXPECT_EQ(Find(ServerFile(), "dave"), nullptr);
  // Only the three seeded users remain.
  EXPECT_EQ(ServerFile()->Users()->Count(), 3);
  EXPECT_EQ(GridNames().size(), 3);
  EXPECT_FALSE(form->fUsersChg);
}

TEST_F(Users, ConfirmChecksKeepTheDialogOpenWithItsContents) {
  struct Case {
    const char* what;
    std::function<void(TUserDlg*)> set;
    QString warning;
  } cases[] = {
      {"blank name", [](TUserDlg* d) { d->edUsername()->setText(" \t"); },
       "Sorry, the username cannot be blank."},
      {"name taken", [](TUserDlg* d) { d->edUsername()->setText("Alice"); },
       "Sorry, a user with that name already exists."},
      {"blank home", [](TUserDlg* d) { d->edHomeDir()->setText("  "); },
       "Sorry, the home directory cannot be blank."},
      {"passwords differ",
       [](TUserDlg* d) {
         d->edPwd1()->setText("one");
         d->edPwd2()->setText("two");
       },
       "Passwords are not equal, please make sure to type the same password twice if you wish to change it."},
      {"disable now",
       [](TUserDlg* d) {
         d->cbAutoDisable()->setChecked(true);
         d->dtDisableWhen()->setDateTime(QDateTime::currentDateTime());
       },
       "The date for automatic disabling of a user account cannot be in the past."},
      {"control character", [](TUserDlg* d) { d->edUsername()->setText(QStringLiteral("ev\u0001e")); },
       "The field \"Username\" holds a control character that cannot be stored. Remove it and try again."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    msgs.shown.clear();
    WithDialog(form->actAddUser, [&](TUserDlg* d) {
      // A valid name and home directory are typed first, so each case refuses only the one field
      // its set changes.
      d->edUsername()->setText("erin");
      d->edHomeDir()->setText("C:\\Users\\erin");
      d->txDesc()->setPlainText("kept");
      // The "name taken" case types "Alice" against the seeded "alice", so the duplicate check
      // ignores case.
      c.set(d);
      const QString typedName = d->edUsername()->text();
      d->btnOK()->click();
      // A refused OK keeps the dialog shown with everything typed in it; WithDialog cancels it
      // afterwards.
      EXPECT_TRUE(d->isVisible());
      EXPECT_EQ(d->edUsername()->text(), typedName);
      EXPECT_EQ(d->txDesc()->toPlainText(), "kept");
    });
    // Each refusal shows exactly one warning, with the text from the table.
    EXPECT_EQ(Warnings(), std::vector<QString>({c.warning}));
    // No refused attempt adds a user to the local database.
    EXPECT_EQ(form->UCfg().Users()->Count(), 3);
  }
  // A moment after now is accepted.
  msgs.shown.clear();
  WithDialog(form->actAddUser, [&](TUserDlg* d) {
    d->edUsername()->setText("erin");
    d->edHomeDir()->setText("C:\\Users\\erin");
    d->cbAutoDisable()->setChecked(true);
    // Two minutes ahead passes, while the current time itself is already in the past by the moment
    // OK checks it.
    d->dtDisableWhen()->setDateTime(QDateTime::currentDateTime().addSecs(120));
    d->btnOK()->click();
    EXPECT_FALSE(d->isVisible());
  });
  EXPECT_TRUE(msgs.shown.empty());
  EXPECT_NE(Find(ServerFile(), "erin"), nullptr);
}

TEST_F(Users, PasswordStepOnEdit) {
  struct Case {
    const char* what;
    QString pwd1, pwd2;
    const char* newPassword;  // null: unchanged
    int authTypes;
    bool hashFails = false;
  } cases[] = {
      {"untouched", TUserDlg::kNoChange, TUserDlg::kNoChange, nullptr, 4 + 16},
      {"both emptied", "", "", nullptr, 4 + 16},
      {"marker typed", " [*no*change*] ", "[*no*change*]", nullptr, 4 + 16},
      {"blanks around", "  fresh-pw", "fresh-pw \t", "fresh-pw", 4 + 16},
      // The code page cannot be converted to, so the hash fails: neither password nor keyboard-interactive.
      {"hash fails", QStringLiteral("p\u00e4ss"), QStringLiteral("p\u00e4ss"), nullptr, 0, true},
  };
  // Each case starts from what the server holds after the case before it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto before = ServerFile();
    const TSSHUserCollectionItem* old = Find(before, "alice");
    ASSERT_NE(old, nullptr);
    Edit("alice", [&](TUserDlg* d) {
      d->cbPass()->setChecked(true);
      d->cbKI()->setChecked(true);
      d->edPwd1()->setText(c.pwd1);
      d->edPwd2()->setText(c.pwd2);
      // Only the password is not ASCII, so only its conversion meets the missing code page.
      if (c.hashFails) platform::SetAnsiCodePage("NO-SUCH-CODE-PAGE");
      d->btnOK()->click();
    });
    // The code page is reset once the dialog has closed, so the next cases and tests hash
    // normally.
    platform::SetAnsiCodePage("");
    // Not even a failed hash shows a message.
    EXPECT_TRUE(msgs.shown.empty());
    const auto after = ServerFile();
    const TSSHUserCollectionItem* u = Find(after, "alice");
    ASSERT_NE(u, nullptr);
    if (c.newPassword) {
      EXPECT_TRUE(u->PasswordValid(c.newPassword));
      EXPECT_NE(u->Salt(), old->Salt());
    } else {
      // When the password is unchanged, the salt and the hash stay exactly as they were.
      EXPECT_EQ(u->Salt(), old->Salt());
      EXPECT_EQ(u->Password(), old->Password());
    }
    // 4 + 16 keeps both the password and the keyboard-interactive bits; a failed hash clears both,
    // leaving 0.
    EXPECT_EQ(u->AuthTypes(), c.authTypes);
  }
  // A new user with password authentication and no password: the bit, an empty hash.
  WithDialog(form->actAddUser, [](TUserDlg* d) {
    d->edUsername()->setText("frank");
    d->edHomeDir()->setText("C:\\frank");
    d->cbPass()->setChecked(true);
    d->btnOK()->click();
  });
  const auto stored = ServerFile();
  const TSSHUserCollectionItem* frank = Find(stored, "frank");
  ASSERT_NE(frank, nullptr);
  // Only the password bit is set, next to an empty hash.
  EXPECT_EQ(frank->AuthTypes(), 4);
  EXPECT_TRUE(frank->Password().empty());
}

TEST_F(Users, NewUserDialogAfterAnEditShowsNothingOfThatUser) {
  Edit("alice", [](TUserDlg* d) {
    EXPECT_EQ(d->vfNum()->text(), "1 FOLDER");
    EXPECT_EQ(d->lbAllowIPs()->count(), 2);
    EXPECT_EQ(d->lbAllowIPs()->item(1)->text(), "odd, item");
    // The Event Handling page edits alice's scripts.
    d->frmScripts()->cbScripts()->setCurrentIndex(5);
    ASSERT_EQ(d->frmScripts()->lbScripts()->count(), 1);
    EXPECT_EQ(d->frmScripts()->cbScripts()->count(), 20);
    // The dialog is left on its third page so the next Add can show that it starts again on the
    // first page.
    d->pcUser()->setCurrentIndex(2);
  });
  WithDialog(form->actAddUser, [](TUserDlg* d) {
    EXPECT_EQ(d->pcUser()->currentIndex(), 0);
    EXPECT_TRUE(d->edUsername()->text().isEmpty() && d->edHomeDir()->text().isEmpty());
    EXPECT_TRUE(d->edPwd1()->text().isEmpty() && d->txDesc()->toPlainText().isEmpty());
    // Every check box in the dialog is clear, including those on the other pages.
    for (QCheckBox* b : d->findChildren<QCheckBox*>())
      EXPECT_FALSE(b->isChecked()) << b->objectName().toStdString();
    EXPECT_FALSE(d->cbWinPasswd()->isEnabled());
    EXPECT_TRUE(d->rbAny()->isChecked());
    EXPECT_EQ(d->cbEnabled()->currentText(), "Enabled");
    EXPECT_EQ(d->vfNum()->text(), "NONE");
    EXPECT_EQ(d->pkNum()->text(), "NONE");
    EXPECT_EQ(d->lbAllowIPs()->count(), 0);
    EXPECT_EQ(d->lbAllowFwd()->count(), 0);
    EXPECT_FALSE(d->dtDisableWhen()->isEnabled());
    // The date picker is reset to about now, within a minute.
    EXPECT_LT(std::abs(d->dtDisableWhen()->dateTime().secsTo(QDateTime::currentDateTime())), 60);
    // Same event still selected, the new user's (empty) list shown.
    EXPECT_EQ(d->frmScripts()->cbScripts()->currentIndex(), 5);
    EXPECT_EQ(d->frmScripts()->lbScripts()->count(), 0);
  });
  // Cancelled: the new user is gone, nothing was sent.
  EXPECT_EQ(form->UCfg().Users()->Count(), 3);
  // Count and fUsersChg are unchanged, so the cancelled Add left no user behind and sent nothing.
  EXPECT_FALSE(form->fUsersChg);
}

TEST_F(Users, UploadThatLosesTheServerDisconnectsAndKeepsTheEdit) {
  Edit("bob", [&](TUserDlg* d) {
    d->edHomeDir()->setText("C:\\elsewhere");
    // With the server stopped inside the dialog, the upload that OK starts fails.
    server.Stop();
    d->btnOK()->click();
  });
  EXPECT_EQ(Warnings(), std::vector<QString>({kDropped}));
  EXPECT_FALSE(form->Connected());
  EXPECT_FALSE(form->NotebookVisible());
  // The window disconnects, but it keeps the local edit and marks it as not yet sent.
  EXPECT_EQ(form->UCfg().Users()->Items(form->UCfg().Users()->FindUser("bob")).HomeDir(), "C:\\elsewhere");
  EXPECT_TRUE(form->fUsersChg);
}

TEST_F(Users, RefusedUploadKeepsTheChangeMarked) {
  // The server cannot replace its users.xml (a folder stands in its way), so it answers false.
  std::filesystem::remove(server.Data() / "users.xml");
  // With a directory where users.xml should be, the server cannot replace the file.
  std::filesystem::create_directories(server.Data() / "users.xml" / "blocked");
  WithDialog(form->actAddUser, [](TUserDlg* d) {
    d->edUsername()->setText("gina");
    d->edHomeDir()->setText("C:\\gina");
    d->btnOK()->click();
  });
  EXPECT_EQ(Warnings(), std::vector<QString>({TMainForm::kUsersRefusedMessage}));
  EXPECT_TRUE(form->Connected());
  EXPECT_TRUE(form->fUsersChg);
  // The change stays marked and Save remains enabled, so it can be sent again.
  EXPECT_TRUE(form->actSaveUsers->isEnabled());
  EXPECT_GE(form->UCfg().Users()->FindUser("gina"), 0);
  // Asking the server directly shows that gina never reached it.
  EXPECT_EQ(server.Admin()->GetUsers().find("gina"), std::string::npos);
}

TEST_F(Users, HomeDirectoryBrowseLosingTheServerAbortsOutward) {
  WithDialog(form->actAddUser, [&](TUserDlg* d) {
    d->edUsername()->setText("hank");
    server.Stop();
    // The home-directory browse fails on the stopped server, which closes the user dialog with
    // kModalAbort rather than Cancel.
    d->AdvGlowButton1()->click();
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(d->result(), kModalAbort);
  });
  EXPECT_EQ(Warnings(), std::vector<QString>({kDropped}));
  EXPECT_FALSE(form->Connected());
  // The user being added is discarded, not kept in the local database.
  EXPECT_EQ(form->UCfg().Users()->FindUser("hank"), -1);
  EXPECT_EQ(form->UCfg().Users()->Count(), 3);
}

TEST_F(Users, FolderAndKeyHooksRefreshTheCountersOrAbort) {
  // Without a list to open, the buttons offer nothing to press.
  dlg->ManageFolders = nullptr;
  dlg->ManageKeys = nullptr;
  WithDialog(form->actAddUser, [](TUserDlg* d) {
    EXPECT_FALSE(d->btnVF()->isEnabled());
    EXPECT_FALSE(d->btnManKeys()->isEnabled());
  });
  // This hook adds a folder to the user directly and reports Accepted, and the counter refreshes
  // from the user.
  dlg->ManageFolders = [](TSSHUserCollectionItem& u) {
    u.VirtualFolders()->Add().SetVirtualDir("pub");
    return int(QDialog::Accepted);
  };
  // A key hook that reports kModalAbort makes the user dialog abort too, and the window
  // disconnects.
  dlg->ManageKeys = [](TSSHUserCollectionItem&) { return int(kModalAbort); };
  Edit("alice", [](TUserDlg* d) {
    ASSERT_TRUE(d->btnVF()->isEnabled());
    d->btnVF()->click();
    EXPECT_EQ(d->vfNum()->text(), "2 FOLDERS");
    d->btnCancel()->click();
  });
  // Folder changes act on the user directly: they stay although the dialog was cancelled.
  EXPECT_EQ(form->UCfg().Users()->Items(form->UCfg().Users()->FindUser("alice")).VirtualFolders()->Count(),
            2);
  WithDialog(form->actAddUser, [](TUserDlg* d) {
    d->edUsername()->setText("ivan");
    d->btnManKeys()->click();
    EXPECT_EQ(d->result(), kModalAbort);
  });
  EXPECT_FALSE(form->Connected());
  // The aborted new user is not kept.
  EXPECT_EQ(form->UCfg().Users()->FindUser("ivan"), -1);
}

// The user dialog's two buttons open the real folder and key lists; what is added there reaches the
// server with the user.
TEST_F(Users, FoldersAndKeysAddedFromTheUserDialogReachTheServer) {
  const std::string pub = keys::SshKey::Generate(1024).SavePublicKey(keys::KeyFormat::OpenSSH);
  Edit("alice", [&](TUserDlg* d) {
    ASSERT_TRUE(d->btnVF()->isEnabled());
    ASSERT_TRUE(d->btnManKeys()->isEnabled());
    // The nested handlers answer the folder list and then the add form opened from it, in that
    // order.
    auto inList = WhenModal<TVFDlg>([](TVFDlg* vf) {
      auto inForm = WhenModal<TAEVFDlg>([](TAEVFDlg* f) {
        f->edVirtualName()->setText("pub");
        f->edActualDir()->setText("C:\\Users\\Public");
        f->btnOK()->click();
      });
      vf->AdvGlowButton1Click();
      // Two rows: the seeded "shared" folder and the new "pub".
      EXPECT_EQ(vf->Model()->rowCount(), 2);
      vf->accept();
    });
    d->btnVF()->click();
    EXPECT_EQ(d->vfNum()->text(), "2 FOLDERS");
    auto inKeys = WhenModal<TKMDlg>([&](TKMDlg* km) {
      auto inAdd = WhenModal<TAddPKDlg>([&](TAddPKDlg* a) {
        a->edPKName()->setText("laptop");
        a->mmPK()->setPlainText(QString::fromStdString(pub));
        a->btnOK()->click();
      });
      km->AdvGlowButton1Click();
      EXPECT_EQ(km->Model()->rowCount(), 1);
      km->accept();
    });
    d->btnManKeys()->click();
    EXPECT_EQ(d->pkNum()->text(), "1 KEY");
    d->btnOK()->click();
  });
  // A clear fUsersChg shows that OK uploaded the folder and key along with alice.
  EXPECT_FALSE(form->fUsersChg);
  const auto stored = ServerFile();
  const auto* alice = Find(stored, "alice");
  ASSERT_NE(alice, nullptr);
  ASSERT_EQ(alice->VirtualFolders()->Count(), 2);
  EXPECT_EQ(alice->VirtualFolders()->Items(1).VirtualDir(), "pub");
  EXPECT_EQ(alice->VirtualFolders()->Items(1).ActualDir(), "C:\\Users\\Public");
  ASSERT_EQ(alice->PubKeys()->Count(), 1);
  EXPECT_EQ(alice->PubKeys()->Items(0).KeyName(), "laptop");
}

TEST_F(Users, DialogControlsAddressListsAndAccessibility) {
  WithDialog(form->actAddUser, [](TUserDlg* d) {
    EXPECT_EQ(d->windowTitle(), "Add/Edit User");
    EXPECT_EQ(gui::ShownText(d->pcUser()->tabText(0)), "General User Settings");
    EXPECT_EQ(gui::ShownText(d->pcUser()->tabText(1)), "Additional Security Settings");
    EXPECT_EQ(gui::ShownText(d->pcUser()->tabText(2)), "Event Handling");
    EXPECT_EQ(d->findChild<QLabel*>("lblHintIPs")->text(),
              "[empty list allows this user to connect from IP addresses defined in global settings] ");
    EXPECT_EQ(d->findChild<QLabel*>("lblHintFwd")->text(),
              "[empty list allows this user to open tunnels according to global settings] ");
    EXPECT_EQ(d->findChild<QGroupBox*>("grpIPSecurity")->title(), " IP Security ");
    // Password fields show '#' for each typed character and echo nothing else.
    EXPECT_EQ(d->edPwd1()->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, d->edPwd1()),
              '#');
    EXPECT_EQ(d->edPwd1()->echoMode(), QLineEdit::Password);

    // Inverters flip each box of their row.
    d->cbPDel()->setChecked(true);
    // The inverter flips each box: Del was set and becomes clear, while the clear boxes become
    // set.
    d->btnFilePerm()->click();
    EXPECT_TRUE(d->cbPGet()->isChecked() && d->cbPRen()->isChecked());
    EXPECT_FALSE(d->cbPDel()->isChecked());
    d->btnDirPerm()->click();
    EXPECT_TRUE(d->cbDList()->isChecked() && d->cbDRen()->isChecked());
    // The picker follows cbAutoDisable, also when StageGuard is clicked.
    d->cbAutoDisable()->setChecked(true);
    EXPECT_TRUE(d->dtDisableWhen()->isEnabled());
    // Clicking StageGuard must leave the picker's enabled state as cbAutoDisable sets it.
    d->cbStageGuard()->click();
    EXPECT_TRUE(d->dtDisableWhen()->isEnabled());

    // The shared address dialog appends; Delete (no modifier) removes every selected item.
    auto net = WhenModal<TNetDlg>([](TNetDlg* n) {
      n->rbNetwork()->click();
      n->edNet()->setText("10.2.0.0");
      n->edMask()->setText("255.255.0.0");
      n->btnOk()->click();
    });
    d->AdvGlowButton3()->click();
    QListWidget* ips = d->lbAllowIPs();
    ASSERT_EQ(ips->count(), 1);
    EXPECT_EQ(ips->item(0)->text(), "10.2.0.0/255.255.0.0");
    ips->addItems({"a", "b", "c"});
    ips->item(0)->setSelected(true);
    ips->item(2)->setSelected(true);
    // Delete with Shift held removes nothing; only a plain Delete does.
    QTest::keyClick(ips, Qt::Key_Delete, Qt::ShiftModifier);
    EXPECT_EQ(ips->count(), 4);
    // A plain Delete removes both selected items at once, leaving "a" and "c".
    QTest::keyClick(ips, Qt::Key_Delete);
    ASSERT_EQ(ips->count(), 2);
    EXPECT_EQ(ips->item(0)->text(), "a");
    EXPECT_EQ(ips->item(1)->text(), "c");
    ips->item(1)->setSelected(true);
    // This button removes the selected item.
    d->AdvGlowButton4()->click();
    EXPECT_EQ(ips->count(), 1);

    // Every input control has a name a screen reader can say: its own text, a label's, or its own name.
    QStringList buddies;
    for (QLabel* l : d->findChildren<QLabel*>())
      if (l->buddy()) buddies << l->buddy()->objectName();
    for (QWidget* w : d->findChildren<QWidget*>()) {
      // The dialog's own controls (the script editor is checked with the settings pages).
      // The folder and key lists are windows of their own, checked with the other windows.
      if (w->objectName().isEmpty() || w->objectName().startsWith("qt_") ||
          d->frmScripts()->isAncestorOf(w) || w->window() != d)
        continue;
      if (!(w->inherits("QLineEdit") || w->inherits("QComboBox") || w->inherits("QAbstractItemView") ||
            w->inherits("QPlainTextEdit") || w->inherits("QAbstractSpinBox") ||
            w->inherits("QAbstractButton")))
        continue;
      // The line edit inside a spin box is skipped, since the spin box itself is checked.
      if (w->parentWidget() && w->parentWidget()->inherits("QAbstractSpinBox")) continue;
      const auto* b = qobject_cast<QAbstractButton*>(w);
      const bool named = !w->accessibleName().isEmpty() || buddies.contains(w->objectName()) ||
                         (b && !b->text().isEmpty() && b->text() != "..." && b->text().size() > 1);
      EXPECT_TRUE(named) << w->metaObject()->className() << " " << w->objectName().toStdString();
      // Every input control that is checked must also be reachable with Tab.
      EXPECT_NE(w->focusPolicy() & Qt::TabFocus, 0) << w->objectName().toStdString();
    }
  });
}

}  // namespace
}  // namespace ward::console::test

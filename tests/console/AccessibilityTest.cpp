// Every window of the tool set, walked through the accessibility tree: each input control must be
// announced by a name of its own. A new window adds one line to the table of its program.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <memory>

#include "ConsoleTestSupport.h"
#include "console/browser/URemBrowser.h"
#include "console/help/UAbout.h"
#include "console/help/UHelpWindow.h"
#include "console/help/UNewVersion.h"
#include "console/log/ULogPage.h"
#include "console/settings/UAddEditNet.h"
#include "console/settings/UNewKey.h"
#include "console/settings/UScriptEditor.h"
#include "console/settings/USettingsIPEdit.h"
#include "console/settings/USettingsPages.h"
#include "console/shell/Ribbon.h"
#include "console/shell/UMain.h"
#include "console/shell/uAdminConnect.h"
#include "console/users/UAddEditUsr.h"
#include "console/users/UAddEditVF.h"
#include "console/users/UAddPK.h"
#include "console/users/UManageKeys.h"
#include "console/users/UUsersPage.h"
#include "console/users/UVirtFolders.h"
#include "gui/Accessibility.h"
#include "gui/testing/AccessibleNames.h"
#include "gui/testing/KeyboardPath.h"
#include "keys/SshKey.h"
#include "migrate/UUpgrade.h"
#include "migrate/Upgrader.h"
#include "model/UUserList.h"
#include "portnote/UPortNote.h"

namespace ward::console::test {
namespace {

using gui::testing::DuplicateMnemonics;
using gui::testing::RecordingMessages;
using gui::testing::TabOrderFaults;
using gui::testing::UnnamedInputControls;

// The faults of one window, with the window's name in front, so that a failure says where to look.
void ExpectAllNamed(const char* window, QWidget* w) {
  const QStringList faults = UnnamedInputControls(w);
  EXPECT_TRUE(faults.isEmpty()) << window << ":\n  " << faults.join(QStringLiteral("\n  ")).toStdString();
}

void ExpectDistinctMnemonics(const char* window, QWidget* w) {
  const QStringList faults = DuplicateMnemonics(w);
  EXPECT_TRUE(faults.isEmpty()) << window << ":\n  " << faults.join(QStringLiteral("\n  ")).toStdString();
}

// Tab follows the screen; the window is shown first, so that its layout has placed every control.
void ExpectScreenTabOrder(const char* window, QWidget* w) {
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w->window())) << window;
  const QStringList faults = TabOrderFaults(w);
  EXPECT_TRUE(faults.isEmpty()) << window << ":\n  " << faults.join(QStringLiteral("\n  ")).toStdString();
}

// Every page of a tab widget in turn.
void ExpectScreenTabOrderOnEachPage(const char* window, QWidget* w, QTabWidget* pages) {
  for (int i = 0; i < pages->count(); ++i) {
    pages->setCurrentIndex(i);
    const std::string where = std::string(window) + ", page \"" + pages->tabText(i).toStdString() + "\"";
    ExpectScreenTabOrder(where.c_str(), w);
  }
}

class Accessibility : public ::testing::Test {
 protected:
  // As wardconsole's main does at start.
  void SetUp() override { gui::InstallAccessibleNames(); }

  IsolatedMachine machine;
  RecordingMessages msgs;
};

TEST_F(Accessibility, EveryConsoleWindowNamesEachInputControl) {
  DevServer server;
  server.Start();
  TMainForm form(&msgs);
  form.show();
  ExpectAllNamed("main window, disconnected", &form);
  form.ConnectToServer(QString(), server.PortText(), "127.0.0.1");
  ASSERT_TRUE(form.Connected());
  // The connected window holds every settings page and the event-script editor.
  ExpectAllNamed("main window, connected", &form);
  ExpectAllNamed("settings pages", form.SettingsPages());
  ExpectAllNamed("script editor", &form.SettingsPages()->ScriptEditor());
  ExpectAllNamed("address dialog", &form.SettingsPages()->NetDlg());
  TNewKeyDlg newKey;
  ExpectAllNamed("new-key dialog", &newKey);
  TConnectDlg connect(msgs, TRecentServerStore::Instance());
  connect.show();
  ExpectAllNamed("connect dialog", &connect);
  ExpectAllNamed("first-login hint", connect.Hint());

  // The users page, the user dialog with its folder and key lists and their forms, the log page, the
  // about box and the help window.
  ExpectAllNamed("users page", form.UsersPage());
  TUserDlg& user = form.UsersPage()->UserDlg();
  ExpectAllNamed("user dialog", &user);
  ExpectAllNamed("virtual folders", &form.UsersPage()->VFDlg());
  ExpectAllNamed("virtual folder form", form.UsersPage()->VFDlg().FolderForm());
  ExpectAllNamed("public keys", &form.UsersPage()->KMDlg());
  ExpectAllNamed("add public key", form.UsersPage()->KMDlg().AddForm());
  ExpectAllNamed("log page", form.LogPage());
  ExpectAllNamed("about box", form.AboutDlg());
  form.actContents->trigger();
  ASSERT_NE(form.HelpWindow(), nullptr);
  ExpectAllNamed("help window", form.HelpWindow());
  form.HelpWindow()->close();

  // The remote browser with a listing on screen.
  TRemBrowseDlg* browser = form.RemBrowser();
  browser->BasePath = QStringLiteral("C:\\");
  browser->FileFilt = QStringLiteral("*");
  browser->show();
  QTest::qWait(200);
  ExpectAllNamed("remote browser", browser);
  browser->reject();
}

TEST_F(Accessibility, OneWindowProgramsNameEachInputControl) {
  TempDir dir;
  migrate::TConfigUpgrader upgrader(dir.path / "sshdconf.xml");
  migrate::TUpgradeForm upgrade(upgrader, msgs);
  ExpectAllNamed("wardmigrate", &upgrade);
  portnote::TPortNoteForm note(dir.path);
  ExpectAllNamed("wardportnote", &note);
}

// Alt+letter reaches one control at a time in every window, and Tab walks each as it stands on screen.
TEST_F(Accessibility, EveryConsoleWindowHasItsKeyboardPath) {
  DevServer server;
  server.Start();
  TMainForm form(&msgs);
  form.show();
  ExpectDistinctMnemonics("main window, disconnected", &form);
  ExpectScreenTabOrder("main window, disconnected", &form);
  // The ribbon's large buttons carry no letters (their captions are shown exactly as their actions
  // give them): Tab reaches every one that is enabled.
  const auto expectTabReaches = [&form](const QStringList& buttons) {
    QStringList stops;
    for (const QWidget* w : gui::testing::TabStops(&form)) stops << w->objectName();
    for (const QString& b : buttons) EXPECT_TRUE(stops.contains(b)) << b.toStdString();
  };
  expectTabReaches({"btnactConnect", "btnactContents", "btnactAbout"});
  form.ConnectToServer(QString(), server.PortText(), "127.0.0.1");
  ASSERT_TRUE(form.Connected());
  expectTabReaches({"btnactDisconnect", "btnactContents", "btnactAbout", "btnactCheckUpdates"});
  form.Ribbon()->SetCurrentTab(TMainForm::kTabMonitoring);
  expectTabReaches({"btnactSaveLog", "seLTV"});
  form.Ribbon()->SetCurrentTab(TMainForm::kTabMain);
  auto* settings = form.SettingsPages()->findChild<QTabWidget*>(QStringLiteral("pgSettings"));
  ASSERT_NE(settings, nullptr);
  ExpectDistinctMnemonics("main window, connected", &form);
  ExpectScreenTabOrderOnEachPage("main window, connected", &form, settings);
  auto* notebook = form.findChild<QStackedWidget*>(QStringLiteral("notebook"));
  for (int page : {TMainForm::kPageUsers, TMainForm::kPageLog}) {
    notebook->setCurrentIndex(page);
    ExpectScreenTabOrder(page == TMainForm::kPageUsers ? "main window, users" : "main window, log", &form);
  }
  notebook->setCurrentIndex(TMainForm::kPageSettings);

  TNetDlg& net = form.SettingsPages()->NetDlg();
  ExpectDistinctMnemonics("address dialog", &net);
  ExpectScreenTabOrder("address dialog", &net);
  net.reject();
  TNewKeyDlg newKey;
  ExpectDistinctMnemonics("new-key dialog", &newKey);
  ExpectScreenTabOrder("new-key dialog", &newKey);
  TConnectDlg connect(msgs, TRecentServerStore::Instance());
  ExpectDistinctMnemonics("connect dialog", &connect);
  ExpectScreenTabOrder("connect dialog", &connect);
  connect.reject();

  TUserDlg& user = form.UsersPage()->UserDlg();
  user.ClearAll();
  ExpectDistinctMnemonics("user dialog", &user);
  ExpectScreenTabOrderOnEachPage("user dialog", &user, user.pcUser());
  user.reject();
  TVFDlg& folders = form.UsersPage()->VFDlg();
  ExpectDistinctMnemonics("virtual folders", &folders);
  ExpectScreenTabOrder("virtual folders", &folders);
  folders.reject();
  ExpectDistinctMnemonics("virtual folder form", folders.FolderForm());
  ExpectScreenTabOrder("virtual folder form", folders.FolderForm());
  folders.FolderForm()->reject();
  TKMDlg& keyList = form.UsersPage()->KMDlg();
  ExpectDistinctMnemonics("public keys", &keyList);
  ExpectScreenTabOrder("public keys", &keyList);
  keyList.reject();
  ExpectDistinctMnemonics("add public key", keyList.AddForm());
  ExpectScreenTabOrder("add public key", keyList.AddForm());
  keyList.AddForm()->reject();
  ExpectDistinctMnemonics("about box", form.AboutDlg());
  ExpectScreenTabOrder("about box", form.AboutDlg());
  form.AboutDlg()->reject();
  form.actContents->trigger();
  ASSERT_NE(form.HelpWindow(), nullptr);
  ExpectDistinctMnemonics("help window", form.HelpWindow());
  ExpectScreenTabOrder("help window", form.HelpWindow());
  form.HelpWindow()->close();
  TRemBrowseDlg* browser = form.RemBrowser();
  browser->BasePath = QStringLiteral("C:\\");
  browser->FileFilt = QStringLiteral("*");
  ExpectDistinctMnemonics("remote browser", browser);
  ExpectScreenTabOrder("remote browser", browser);
  browser->reject();
}

TEST_F(Accessibility, OneWindowProgramsHaveTheirKeyboardPath) {
  TempDir dir;
  migrate::TConfigUpgrader upgrader(dir.path / "sshdconf.xml");
  migrate::TUpgradeForm upgrade(upgrader, msgs);
  ExpectDistinctMnemonics("wardmigrate", &upgrade);
  ExpectScreenTabOrder("wardmigrate", &upgrade);
  portnote::TPortNoteForm note(dir.path);
  ExpectDistinctMnemonics("wardportnote", &note);
  ExpectScreenTabOrder("wardportnote", &note);
}

// True when the named controls come in this order along the window's tab chain.
bool InTabOrder(QWidget* window, const QStringList& names) {
  qsizetype next = 0;
  for (QWidget* w = window->nextInFocusChain(); w != window && next < names.size();
       w = w->nextInFocusChain()) {
    if (w->objectName() == names[next]) ++next;
  }
  return next == names.size();
}

// The keyboard path of the dialogs: tab order as on screen, Enter for the default button, Escape to
// cancel.
TEST_F(Accessibility, DialogsAnswerEnterAndEscape) {
  TConnectDlg connect(msgs, TRecentServerStore::Instance());
  TNetDlg net;
  TNewKeyDlg newKey;
  // The dialogs of the users page, shown for one user of the (unconnected) main window's database.
  TMainForm form(&msgs);
  model::TSSHUserCollectionItem& someone = form.UCfg().Users()->Add();
  someone.SetUsername("someone");
  TUserDlg& user = form.UsersPage()->UserDlg();
  TVFDlg& folders = form.UsersPage()->VFDlg();
  folders.SetUser(someone);
  TKMDlg& keyList = form.UsersPage()->KMDlg();
  keyList.SetUser(someone);
  TAddPKDlg& addKey = *keyList.AddForm();
  addKey.SetUser(someone);
  TNewVersionDlg newVersion(QStringLiteral("9.9.9.9"), QUrl(QStringLiteral("https://example.invalid/")));
  const struct {
    const char* name;
    QDialog* dlg;
    QStringList tabOrder;
    std::function<void()> prepare;  // what makes Enter meaningful
  } dialogs[] = {
      {"connect dialog", &connect, {"cbServer", "edPassword", "btnConnect"}, [] {}},
      {"address dialog",
       &net,
       {"rbSingle", "edIP", "rbNetwork", "edNet", "edMask", "btnOk", "btnCancel"},
       [] {}},
      {"new-key dialog",
       &newKey,
       {"cbKeySize", "cbUnderstood", "btnGenerate", "btnCancel"},
       [&newKey] { newKey.findChild<QCheckBox*>(QStringLiteral("cbUnderstood"))->setChecked(true); }},
      {"user dialog",
       &user,
       {"edUsername", "edHomeDir", "btnOK", "btnCancel"},
       [&user] {
         user.ClearAll();
         user.pcUser()->setCurrentIndex(0);
         user.edUsername()->setText(QStringLiteral("newcomer"));
         user.edHomeDir()->setText(QStringLiteral("C:\\Users\\newcomer"));
       }},
      {"virtual folder form",
       folders.FolderForm(),
       {"edVirtualName", "edActualDir", "btnOK", "btnCancel"},
       [] {}},
      // The lists open with their grid focused (Execute does that); Enter there closes the window.
      {"virtual folders",
       &folders,
       {"VFGrid", "btnClose"},
       [&folders] { folders.findChild<QWidget*>(QStringLiteral("VFGrid"))->setFocus(); }},
      {"public keys",
       &keyList,
       {"PKGrid", "btnClose"},
       [&keyList] { keyList.findChild<QWidget*>(QStringLiteral("PKGrid"))->setFocus(); }},
      {"add public key",
       &addKey,
       {"edPKName", "mmPK", "btnOK", "btnCancel"},
       [&addKey] {
         addKey.edPKName()->setText(QStringLiteral("laptop"));
         addKey.mmPK()->setPlainText(
             QString::fromStdString(keys::SshKey::Generate(1024).SavePublicKey(keys::KeyFormat::OpenSSH)));
       }},
      {"about box", form.AboutDlg(), {"btnOK"}, [] {}},
      {"new-version dialog", &newVersion, {"btnDownload"}, [] {}},
  };
  for (const auto& d : dialogs) {
    SCOPED_TRACE(d.name);
    EXPECT_TRUE(InTabOrder(d.dlg, d.tabOrder));
    d.dlg->show();
    QTest::keyClick(d.dlg, Qt::Key_Escape);
    EXPECT_FALSE(d.dlg->isVisible());
    EXPECT_EQ(d.dlg->result(), QDialog::Rejected);
    d.dlg->show();
    d.prepare();
    // The key comes once the dialog is on screen and active, as a person's would; until then the
    // window has no focus and Enter could reach a button the dialog never shows as its default.
    QApplication::processEvents();
    // Enter that opened another modal window instead of closing this one fails the case, not the run.
    QTimer::singleShot(5000, d.dlg, [dlg = d.dlg] {
      if (QWidget* other = QApplication::activeModalWidget(); other && other != dlg) other->close();
    });
    QTest::keyClick(d.dlg, Qt::Key_Return);
    EXPECT_FALSE(d.dlg->isVisible());
    EXPECT_EQ(d.dlg->result(), QDialog::Accepted);
  }
}

// Alt+letter of a ribbon tab switches to it while the tab is shown, and does nothing while it is hidden.
TEST_F(Accessibility, RibbonTabsAnswerTheirLettersOnlyWhileShown) {
  DevServer server;
  server.Start();
  TMainForm form(&msgs);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  QTest::keyClick(&form, Qt::Key_O, Qt::AltModifier);  // "Monitoring", hidden while disconnected
  QTest::keyClick(&form, Qt::Key_U, Qt::AltModifier);  // "Users", hidden too
  EXPECT_EQ(form.Ribbon()->CurrentTab(), TMainForm::kTabMain);
  form.ConnectToServer(QString(), server.PortText(), "127.0.0.1");
  ASSERT_TRUE(form.Connected());
  QTest::keyClick(&form, Qt::Key_U, Qt::AltModifier);
  EXPECT_EQ(form.Ribbon()->CurrentTab(), TMainForm::kTabUsers);
  EXPECT_EQ(form.NotebookPage(), TMainForm::kPageUsers);
  QTest::keyClick(&form, Qt::Key_M, Qt::AltModifier);
  EXPECT_EQ(form.Ribbon()->CurrentTab(), TMainForm::kTabMain);
  EXPECT_EQ(form.NotebookPage(), TMainForm::kPageSettings);
}

// A label's letter moves to its field, a button's letter presses it.
TEST_F(Accessibility, MnemonicsMoveToFieldsAndPressButtons) {
  TNetDlg net;
  net.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&net));
  net.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&net));
  auto* network = net.findChild<QRadioButton*>(QStringLiteral("rbNetwork"));
  // A button's letter clicks it with the short press animation of a click.
  QTest::keyClick(&net, Qt::Key_N, Qt::AltModifier);  // "&Network / Mask:"
  EXPECT_TRUE(QTest::qWaitFor([network] { return network->isChecked(); }, 2000));
  EXPECT_TRUE(net.edNet()->isEnabled());
  QTest::keyClick(&net, Qt::Key_O, Qt::AltModifier);  // "&Ok"
  EXPECT_TRUE(QTest::qWaitFor([&net] { return !net.isVisible(); }, 2000));
  EXPECT_EQ(net.result(), QDialog::Accepted);

  TConnectDlg connect(msgs, TRecentServerStore::Instance());
  connect.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&connect));
  connect.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&connect));
  connect.findChild<QComboBox*>(QStringLiteral("cbServer"))->setFocus();
  QTest::keyClick(&connect, Qt::Key_P, Qt::AltModifier);  // "&Password"
  EXPECT_EQ(QApplication::focusWidget(), connect.findChild<QLineEdit*>(QStringLiteral("edPassword")));
  connect.reject();
}

// The recent servers of the application menu are chosen with Enter as with a click.
TEST_F(Accessibility, RecentServerChosenWithEnter) {
  TRibbon ribbon;
  ribbon.show();
  TAppMenu* menu = ribbon.ApplicationMenu();
  menu->Popup(ribbon.ApplicationButton());
  menu->SetPaneItems({QStringLiteral("alpha"), QStringLiteral("beta")});
  auto* pane = menu->findChild<QListWidget*>(QStringLiteral("appMenuPane"));
  QStringList chosen;
  QObject::connect(menu, &TAppMenu::PaneItemChosen, [&chosen](const QString& t) { chosen << t; });
  pane->setCurrentRow(1);
  QTest::keyClick(pane, Qt::Key_Return);
  EXPECT_EQ(chosen, QStringList{QStringLiteral("beta")});
  EXPECT_FALSE(menu->isVisible());
}

// The rule itself: a control announced by its group box or by what it holds is reported, one with a
// label buddy or a name of its own is not.
TEST(AccessibleNames, ReportsBorrowedAndMissingNamesOnly) {
  gui::InstallAccessibleNames();
  QDialog dlg;
  auto* box = new QGroupBox(QStringLiteral("Options"), &dlg);
  auto* inBox = new QSpinBox(box);
  inBox->setObjectName(QStringLiteral("inBox"));
  auto* labelled = new QSpinBox(box);
  auto* label = new QLabel(QStringLiteral("Port"), box);
  label->setBuddy(labelled);
  auto* holdsText = new QLineEdit(QStringLiteral("127.0.0.1"), &dlg);
  holdsText->setObjectName(QStringLiteral("holdsText"));
  auto* iconOnly = new QPushButton(&dlg);
  iconOnly->setObjectName(QStringLiteral("iconOnly"));
  auto* named = new QPushButton(&dlg);
  named->setAccessibleName(QStringLiteral("Close"));
  auto* captioned = new QPushButton(QStringLiteral("OK"), &dlg);
  (void)captioned;
  // A combo box with a label is announced by the label, not by the item it shows.
  auto* combo = new QComboBox(&dlg);
  combo->addItem(QStringLiteral("2048 bit"));
  (new QLabel(QStringLiteral("Size"), &dlg))->setBuddy(combo);

  const QStringList faults = UnnamedInputControls(&dlg);
  ASSERT_EQ(faults.size(), 3) << faults.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(faults[0].contains(QStringLiteral("inBox is announced by its group box \"Options\"")));
  EXPECT_TRUE(faults[1].contains(QStringLiteral("holdsText")));
  EXPECT_TRUE(faults[2].contains(QStringLiteral("iconOnly has no accessible name")));
}

}  // namespace
}  // namespace ward::console::test

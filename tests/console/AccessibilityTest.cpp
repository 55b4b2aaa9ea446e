// Every window of the tool set, walked through the accessibility tree: each input control must be
// announced by a name of its own. A new window adds one line to the table of its program.
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <memory>

#include "ConsoleTestSupport.h"
#include "console/browser/URemBrowser.h"
#include "console/help/UAbout.h"
#include "console/help/UHelpWindow.h"
#include "console/log/ULogPage.h"
#include "console/settings/UAddEditNet.h"
#include "console/settings/UNewKey.h"
#include "console/settings/UScriptEditor.h"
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
#include "migrate/UUpgrade.h"
#include "migrate/Upgrader.h"
#include "portnote/UPortNote.h"

namespace ward::console::test {
namespace {

using gui::testing::RecordingMessages;
using gui::testing::UnnamedInputControls;

// The faults of one window, with the window's name in front, so that a failure says where to look.
void ExpectAllNamed(const char* window, QWidget* w) {
  const QStringList faults = UnnamedInputControls(w);
  EXPECT_TRUE(faults.isEmpty()) << window << ":\n  " << faults.join(QStringLiteral("\n  ")).toStdString();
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
    QTest::keyClick(d.dlg, Qt::Key_Return);
    EXPECT_FALSE(d.dlg->isVisible());
    EXPECT_EQ(d.dlg->result(), QDialog::Accepted);
  }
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

// Renders the users page with the demo users and the three pages of the user dialog (alice loaded) into
// PNG files for the documentation. Run under a virtual X display by scripts/screenshots-console-users,
// against a running ward-devserver: console_users_screenshots OUTDIR PORT PASSWORD
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QTabWidget>
#include <cstdio>

#include "console/settings/UScriptEditor.h"
#include "console/shell/Ribbon.h"
#include "console/shell/UMain.h"
#include "console/users/UAddEditUsr.h"
#include "console/users/UUsersPage.h"
#include "gui/Application.h"
#include "gui/Messages.h"
#include "model/UUserList.h"
#include "tests/console/ScreenshotSupport.h"

namespace {

using namespace ward::console;

using ward::console::screenshots::ConnectedConsole;
using ward::console::screenshots::Grab;
using ward::console::screenshots::Settle;

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  ConnectedConsole console(argc, argv, 3, "console_users_screenshots OUTDIR PORT PASSWORD",
                           QRect(20, 20, 740, 590));
  if (console.ExitCode() != 0) return console.ExitCode();
  const QString& out = console.Out();
  TMainForm& form = console.Form();
  bool ok = true;
  form.Ribbon()->SetCurrentTab(TMainForm::kTabUsers);
  TUsersPage& page = *form.UsersPage();
  page.SelectPosition(0);
  Settle(300);
  ok &= Grab(&form, out + "/console-users-page.png");

  // The dialog as "Edit" shows it for the first user, shown without its modal loop so it can be grabbed.
  ward::model::TSSHUserCollection& users = *form.UCfg().Users();
  if (users.Count() > 0) {
    TUserDlg& dlg = page.UserDlg();
    dlg.ClearAll();
    dlg.edUsername()->setEnabled(false);
    dlg.LoadUser(users.Items(0));
    dlg.UserPtr = &users.Items(0);
    dlg.LoadScripts();
    dlg.move(60, 40);
    dlg.show();
    const char* names[] = {"general", "security", "events"};
    for (int p = 0; p < dlg.pcUser()->count(); ++p) {
      dlg.pcUser()->setCurrentIndex(p);
      Settle(250);
      ok &= Grab(&dlg, out + "/console-users-dialog-" + names[p] + ".png");
    }
    dlg.hide();
    dlg.UserPtr = nullptr;
  }
  form.actDisconnect->trigger();
  return ok ? 0 : 1;
}

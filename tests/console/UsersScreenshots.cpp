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

namespace {

using namespace ward::console;

void Settle(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool Grab(const QWidget* w, const QString& file) {
  const QRect area = w->frameGeometry();
  const QPixmap pm =
      QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
  const bool ok = pm.save(file, "PNG");
  std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(file));
  return ok;
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  if (argc != 4) {
    std::fprintf(stderr, "usage: console_users_screenshots OUTDIR PORT PASSWORD\n");
    return 2;
  }
  const QString out = QString::fromLocal8Bit(argv[1]);
  ward::gui::SetApplicationTitle(QStringLiteral("Wardmere Management Console"));
  ward::gui::TMessageBoxes messages;
  bool ok = true;

  TMainForm form(&messages);
  form.setGeometry(20, 20, 740, 590);
  form.show();
  Settle(300);
  form.ConnectToServer(QString::fromLocal8Bit(argv[3]), argv[2], "127.0.0.1");
  if (!form.Connected()) {
    std::fprintf(stderr, "could not connect to 127.0.0.1:%s\n", argv[2]);
    return 1;
  }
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

// Renders the console's connect dialog, main window and remote browser into PNG files for the
// documentation. Run under a virtual X display by scripts/screenshots-console, against a running
// ward-devserver: console_screenshots OUTDIR PORT PASSWORD
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <cstdio>
#include <string>

#include "console/browser/URemBrowser.h"
#include "console/shell/Ribbon.h"
#include "console/shell/UMain.h"
#include "console/shell/uAdminConnect.h"
#include "gui/Application.h"
#include "gui/Messages.h"

namespace {

using namespace ward::console;

void Settle(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The screen area of the widget and of any popups over it: top-level windows such as the balloon hint
// and the application menu are not part of a widget's own picture.
bool GrabArea(const QRect& area, const QString& file) {
  QScreen* screen = QGuiApplication::primaryScreen();
  const QPixmap pm = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height());
  const bool ok = pm.save(file, "PNG");
  std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(file));
  return ok;
}

QRect Around(const QWidget* w, int margin = 0) {
  return w->frameGeometry().adjusted(-margin, -margin, margin, margin);
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  if (argc != 4) {
    std::fprintf(stderr, "usage: console_screenshots OUTDIR PORT PASSWORD\n");
    return 2;
  }
  const QString out = QString::fromLocal8Bit(argv[1]);
  const std::string port = argv[2];
  const QString password = QString::fromLocal8Bit(argv[3]);
  ward::gui::SetApplicationTitle(QStringLiteral("Wardmere Management Console"));
  // The pictures show what an administrator sees; no message box is expected on the way.
  ward::gui::TMessageBoxes messages;
  bool ok = true;

  {
    // First run: the dialog with the first-login hint below the password field.
    TConnectDlg dlg(messages, TRecentServerStore::Instance());
    dlg.move(40, 40);
    dlg.show();
    dlg.findChild<QComboBox*>(QStringLiteral("cbServer"))
        ->setEditText(QStringLiteral("127.0.0.1:") + QString::fromStdString(port));
    Settle(600);
    ok &= GrabArea(Around(&dlg).united(dlg.Hint()->frameGeometry()).adjusted(-8, -8, 8, 8),
                   out + "/console-connect.png");
  }

  TMainForm form(&messages);
  form.setGeometry(20, 20, 900, 680);
  form.show();
  Settle(300);
  {
    // Disconnected, with the application menu and its recent servers open.
    form.Ribbon()->ApplicationButton()->click();
    Settle(300);
    ok &= GrabArea(Around(&form), out + "/console-main-disconnected.png");
    form.Ribbon()->ApplicationMenu()->hide();
  }

  form.ConnectToServer(password, port, "127.0.0.1");
  if (!form.Connected()) {
    std::fprintf(stderr, "could not connect to 127.0.0.1:%s\n", port.c_str());
    return 1;
  }
  Settle(400);
  ok &= GrabArea(Around(&form), out + "/console-main-connected.png");

  // The browser on the drive C: of the server, a folder selected.
  QTimer::singleShot(0, [&] {
    auto* b = qobject_cast<TRemBrowseDlg*>(QApplication::activeModalWidget());
    QElapsedTimer t;
    t.start();
    while (b && (b->RowCount() == 0 || b->WaitPanelVisible()) && t.elapsed() < 5000)
      QApplication::processEvents(QEventLoop::AllEvents, 20);
    if (!b) return;
    if (b->RowCount() > 1) b->SelectRow(1);
    Settle(300);
    ok &= GrabArea(Around(b), out + "/console-browser.png");
    b->reject();
  });
  QString chosen;
  form.BrowseRemote({true, false, QStringLiteral("C:\\"), QStringLiteral("*")}, chosen);

  form.actDisconnect->trigger();
  return ok ? 0 : 1;
}

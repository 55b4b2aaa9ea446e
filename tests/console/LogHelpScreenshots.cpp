// Renders the log page with coloured lines, the about box and the help window into PNG files for the
// documentation. Run under a virtual X display by scripts/screenshots-console-log, against a running
// ward-devserver that follows FEED: console_log_screenshots OUTDIR PORT PASSWORD FEED
#include <QApplication>
#include <QElapsedTimer>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <fstream>
#include <string>

#include "console/help/UAbout.h"
#include "console/help/UHelpWindow.h"
#include "console/log/ULogPage.h"
#include "console/shell/Ribbon.h"
#include "console/shell/UMain.h"
#include "gui/Application.h"
#include "gui/Messages.h"
#include "tests/console/ScreenshotSupport.h"

namespace {

using namespace ward::console;
using ward::console::screenshots::ConnectedConsole;
using ward::console::screenshots::Grab;
using ward::console::screenshots::Settle;

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  ConnectedConsole console(argc, argv, 4, "console_log_screenshots OUTDIR PORT PASSWORD FEED",
                           QRect(20, 20, 900, 680));
  if (console.ExitCode() != 0) return console.ExitCode();
  const QString& out = console.Out();
  TMainForm& form = console.Form();
  const std::string feed = argv[4];
  bool ok = true;
  form.Ribbon()->SetCurrentTab(TMainForm::kTabMonitoring);
  {
    std::ofstream f(feed, std::ios::binary | std::ios::app);
    const char* lines[] = {
        "2026-12-15 09:12:03 {100} SSH server started on port 22",
        "2026-12-15 09:14:41 {230} alice logged in from 192.168.1.20 (public key)",
        "2026-12-15 09:14:42 {226} alice: upload of /shared/report.pdf complete (2 MB)",
        "2026-12-15 09:15:10 {331} bob: password required",
        "2026-12-15 09:15:12 {230} bob logged in from 192.168.1.31 (keyboard-interactive)",
        "2026-12-15 09:17:55 {421} 203.0.113.9: too many failed logins, address held in the tarpit",
        "2026-12-15 09:18:02 {530} mallory: login refused (unknown user)",
        "2026-12-15 09:20:30 {250} bob: created folder /projects/q4",
        "2026-12-15 09:21:07 {350} carol: port forward to 10.0.4.12:5432 pending",
        "2026-12-15 09:22:44 {451} alice: transfer aborted (disk full on D:)",
        "2026-12-15 09:25:00 {221} alice logged out",
        "2026-12-15 09:26:13 {200} configuration reloaded",
    };
    for (const char* l : lines) f << l << "\r\n";
  }
  Settle(2600);  // the server picks the lines up and the page's timer fetches them
  ok &= Grab(&form, out + "/console-log.png");

  {
    TAboutDlg* about = form.AboutDlg();
    QTimer::singleShot(500, about, [&] {
      ok &= Grab(about, out + "/console-about.png");
      about->accept();
    });
    about->exec();
  }
  {
    THelpWindow help;
    help.resize(860, 560);
    help.move(40, 40);
    help.ShowContents();
    help.ShowPage(QStringLiteral("log.md"));
    Settle(500);
    ok &= Grab(&help, out + "/console-help.png");
  }
  form.Disconnect();
  return ok ? 0 : 1;
}

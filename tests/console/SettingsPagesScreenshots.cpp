// Renders the main window connected on each settings page, the network dialog and the new-key dialog
// into PNG files for the documentation, at the window's smallest size so that anything clipped shows.
// Run under a virtual X display by scripts/screenshots-console-settings, against a running
// ward-devserver: console_settings_screenshots OUTDIR PORT PASSWORD
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QListWidget>
#include <QRadioButton>
#include <QScreen>
#include <QTabWidget>
#include <cstdio>
#include <string>

#include "ScreenshotSupport.h"
#include "console/settings/UAddEditNet.h"
#include "console/settings/UNewKey.h"
#include "console/settings/UScriptEditor.h"
#include "console/settings/USettingsIPEdit.h"
#include "console/settings/USettingsPages.h"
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
  ConnectedConsole console(argc, argv, 3, "console_settings_screenshots OUTDIR PORT PASSWORD",
                           QRect(20, 20, 740, 590));
  if (console.ExitCode() != 0) return console.ExitCode();
  const QString& out = console.Out();
  TMainForm& form = console.Form();
  bool ok = true;
  auto* pager = form.SettingsPages()->findChild<QTabWidget*>(QStringLiteral("pgSettings"));
  const char* names[] = {"server", "security", "management", "expert", "smtp", "events"};
  // The event page shows the first event that has scripts, if any.
  TScriptEditor& scripts = form.SettingsPages()->ScriptEditor();
  for (int pos = 0; pos < scripts.cbScripts()->count(); ++pos) {
    scripts.cbScripts()->setCurrentIndex(pos);
    if (scripts.lbScripts()->count() > 0) break;
  }
  if (scripts.lbScripts()->count() == 0) scripts.cbScripts()->setCurrentIndex(0);
  for (int page = 0; page < pager->count(); ++page) {
    pager->setCurrentIndex(page);
    Settle(250);
    ok &= Grab(&form, out + "/console-settings-" + names[page] + ".png");
  }

  {
    TNetDlg& dlg = form.SettingsPages()->NetDlg();
    dlg.move(120, 160);
    dlg.show();
    dlg.rbNetwork()->click();
    dlg.edNet()->setText(QStringLiteral("192.168.10.0"));
    dlg.edMask()->setText(QStringLiteral("255.255.255.0"));
    Settle(250);
    ok &= Grab(&dlg, out + "/console-settings-netdlg.png");
    dlg.hide();
  }
  {
    TNewKeyDlg dlg(&form);
    dlg.move(80, 120);
    dlg.show();
    Settle(250);
    ok &= Grab(&dlg, out + "/console-settings-newkey.png");
  }

  form.actDisconnect->trigger();
  return ok ? 0 : 1;
}

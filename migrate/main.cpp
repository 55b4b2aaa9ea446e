// wardmigrate: raises a server configuration file of generation 4 or older to generation 5.
#include <QApplication>

#include "gui/Application.h"
#include "gui/Messages.h"
#include "migrate/UUpgrade.h"
#include "migrate/Upgrader.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  ward::gui::SetApplicationTitle(QStringLiteral("Wardmere Configuration Upgrader"));
  ward::gui::TMessageBoxes messages;

  ward::migrate::TConfigUpgrader upgrader(ward::migrate::ConfigFilePath());
  // Nothing and Failed end the program before any window is built, and an absent or current file
  // exits with 0.
  switch (ward::migrate::StartUpgrade(upgrader, messages)) {
    case ward::migrate::TStartResult::Nothing:
      return 0;
    case ward::migrate::TStartResult::Failed:
      return 1;
    case ward::migrate::TStartResult::Ask:
      break;
  }
  ward::migrate::TUpgradeForm form(upgrader, messages);
  messages.SetParent(&form);
  form.ShowCentred();
  ward::gui::GrabWindowIfAsked(&form);
  const int rc = app.exec();
  // A failed upgrade gives 1 whatever the event loop returned.
  return form.Failed() ? 1 : rc;
}

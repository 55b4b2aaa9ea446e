// wardconsole: the Wardmere management console.
#include <QApplication>

#include "console/shell/UMain.h"
#include "gui/Accessibility.h"
#include "gui/Application.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  ward::gui::InstallAccessibleNames();
  QApplication::setOrganizationName(QStringLiteral("Halvix"));
  ward::gui::SetApplicationTitle(QStringLiteral("Wardmere Management Console"));
  ward::console::TMainForm form;
  form.show();
  return QApplication::exec();
}

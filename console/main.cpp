// wardconsole: the Wardmere management console.
#include <QApplication>
#include <QIcon>
#include <cstring>
#include <iostream>

#include "console/shell/UMain.h"
#include "gui/Accessibility.h"
#include "gui/Application.h"
#include "platform/Memory.h"
#include "platform/Version.h"

namespace {

// The window icon: the same pictures the desktop menu shows, one for each size a platform asks for.
QIcon ConsoleIcon() {
  QIcon icon;
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
    icon.addFile(QStringLiteral(":/ward/icons/%1.png").arg(size), QSize(size, size));
  return icon;
}

}  // namespace

int main(int argc, char* argv[]) {
  // Answered before QApplication exists, so that they work without a display (packaging checks, scripts).
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::cout << "wardconsole " << ward::platform::ProgramVersion() << "\n";
      return 0;
    }
    if (std::strcmp(argv[i], "--help") == 0) {
      std::cout << "usage: wardconsole [--version | --help] [Qt options]\n"
                   "The Wardmere management console. See wardconsole(1).\n";
      return 0;
    }
  }
  ward::platform::KeepFreedHeapForReuse();
  QApplication app(argc, argv);
  Q_INIT_RESOURCE(gui);
  ward::gui::InstallAccessibleNames();
  QApplication::setOrganizationName(QStringLiteral("Halvix"));
  // Lets the desktop match the windows to the menu entry (and its icon) on Wayland.
  QGuiApplication::setDesktopFileName(QStringLiteral("com.halvix.wardconsole"));
  QApplication::setWindowIcon(ConsoleIcon());
  ward::gui::SetApplicationTitle(QStringLiteral("Wardmere Management Console"));
  ward::console::TMainForm form;
  form.show();
  return QApplication::exec();
}

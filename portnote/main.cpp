// wardportnote: tells which ports the server fell back to when 22 or 44380 was busy.
#include <QApplication>
#include <optional>
#include <string>

#include "gui/Application.h"
#include "portnote/UPortNote.h"

int main(int argc, char* argv[]) {
  // Taken before QApplication, which removes the arguments it knows from argv.
  std::optional<std::string> firstArgument;
  if (argc > 1) firstArgument = argv[1];

  QApplication app(argc, argv);
  ward::gui::SetApplicationTitle(QStringLiteral("Wardmere Port Notifier"));

  const auto dir =
      ward::portnote::PortFileDir(firstArgument, QCoreApplication::applicationDirPath().toStdString());
  ward::portnote::TPortNoteForm form(dir);
  if (!form.PortsChanged()) return 0;
  form.ShowCentred();
  ward::gui::GrabWindowIfAsked(&form);
  return app.exec();
}

#pragma once
// What the programs that render the documentation's console pictures share.
#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <cstdio>
#include <memory>
#include <string>

#include "console/shell/UMain.h"
#include "gui/Application.h"
#include "gui/Messages.h"

namespace ward::console::screenshots {

// Lets the windows settle: layouts, timers and the server's answers.
inline void Settle(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Saves the screen area of the window, frame included, as a PNG file.
inline bool Grab(const QWidget* w, const QString& file) {
  const QRect area = w->frameGeometry();
  const QPixmap pm =
      QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
  const bool ok = pm.save(file, "PNG");
  std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(file));
  return ok;
}

// The start the pictures of the connected main window share: OUTDIR PORT PASSWORD (and what the program
// adds after them) checked, the console's title, and the window at geometry connected to 127.0.0.1:PORT.
class ConnectedConsole {
 public:
  // usage: the program's usage line; args: how many arguments it takes after its name.
  ConnectedConsole(int argc, char* argv[], int args, const char* usage, const QRect& geometry) {
    if (argc != args + 1) {
      std::fprintf(stderr, "usage: %s\n", usage);
      exitCode_ = 2;
      return;
    }
    out_ = QString::fromLocal8Bit(argv[1]);
    ward::gui::SetApplicationTitle(QStringLiteral("Wardmere Management Console"));
    form_ = std::make_unique<TMainForm>(&messages_);
    form_->setGeometry(geometry);
    form_->show();
    Settle(300);
    form_->ConnectToServer(QString::fromLocal8Bit(argv[3]), argv[2], "127.0.0.1");
    if (!form_->Connected()) {
      std::fprintf(stderr, "could not connect to 127.0.0.1:%s\n", argv[2]);
      exitCode_ = 1;
    }
  }
  // Non-zero when the program must end with it (bad arguments, no connection).
  int ExitCode() const { return exitCode_; }
  const QString& Out() const { return out_; }
  TMainForm& Form() { return *form_; }

 private:
  // The pictures show what an administrator sees; no message box is expected on the way.
  ward::gui::TMessageBoxes messages_;
  std::unique_ptr<TMainForm> form_;
  QString out_;
  int exitCode_ = 0;
};

}  // namespace ward::console::screenshots

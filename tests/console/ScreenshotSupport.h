#pragma once
// What the programs that render the documentation's console pictures share.
#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <cstdio>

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

}  // namespace ward::console::screenshots

#pragma once
// What the documentation's screenshot programs share: letting the windows settle and grabbing a window
// from the (virtual) screen into a PNG file.
#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <cstdio>

namespace ward::console::screenshots {

// Runs the event loop for ms milliseconds, so that layouts, listings and paints are done.
inline void Settle(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The window with its frame as the screen shows it; prints what it wrote.
inline bool Grab(const QWidget* w, const QString& file) {
  const QRect area = w->frameGeometry();
  const QPixmap pm =
      QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
  const bool ok = pm.save(file, "PNG");
  std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(file));
  return ok;
}

}  // namespace ward::console::screenshots

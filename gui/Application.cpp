#include "gui/Application.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>

// The picture lives in this static library; its resource must be registered by name before first use.
static void InitGuiResources() {
  Q_INIT_RESOURCE(gui);
}

namespace ward::gui {
namespace {

QString& TitleStore() {
  static QString title;
  return title;
}

}  // namespace

void SetApplicationTitle(const QString& title) {
  TitleStore() = title;
  QCoreApplication::setApplicationName(title);
}

QString ApplicationTitle() {
  return TitleStore();
}

QPixmap ProductPicture() {
  static const bool registered = (InitGuiResources(), true);
  (void)registered;
  return QPixmap(QStringLiteral(":/ward/product.png"));
}

void CentreOnScreen(QWidget* window) {
  QScreen* screen = window->screen();
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  QRect frame = window->frameGeometry();
  frame.moveCenter(screen->availableGeometry().center());
  window->move(frame.topLeft());
}

void GrabWindowIfAsked(QWidget* window) {
  const QString target = qEnvironmentVariable("WARDMERE_GRAB_WINDOW");
  if (target.isEmpty()) return;
  // Give the window time to be mapped and painted before it is grabbed.
  QTimer::singleShot(700, window, [window, target] {
    const bool saved = window->grab().save(target, "PNG");
    QCoreApplication::exit(saved ? 0 : 3);
  });
}

}  // namespace ward::gui

#include "gui/testing/AccessibleNames.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabBar>
#include <QTextEdit>
#include <QWidget>

namespace ward::gui::testing {
namespace {

bool IsInputControl(const QWidget* w) {
  if (qobject_cast<const QScrollBar*>(w)) return false;  // part of a scroll area
  return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w) ||
         qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QComboBox*>(w) ||
         qobject_cast<const QAbstractItemView*>(w) || qobject_cast<const QTextEdit*>(w) ||
         qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QAbstractSlider*>(w);
}

// A control inside another control is a part of it (the edit of a spin box, the list of a combo box,
// the header and corner button of a table, the scroll buttons of a tab bar): the outer control is named.
bool IsPartOfControl(const QWidget* w, const QWidget* window) {
  for (const QWidget* p = w->parentWidget(); p && p != window->parentWidget(); p = p->parentWidget()) {
    if (qobject_cast<const QAbstractSpinBox*>(p) || qobject_cast<const QComboBox*>(p) ||
        qobject_cast<const QAbstractItemView*>(p) || qobject_cast<const QTabBar*>(p))
      return true;
  }
  return false;
}

// What the control shows as its value, when that is a text.
QString CurrentText(const QWidget* w) {
  if (const auto* e = qobject_cast<const QLineEdit*>(w)) return e->text();
  if (const auto* s = qobject_cast<const QAbstractSpinBox*>(w)) return s->text();
  if (const auto* c = qobject_cast<const QComboBox*>(w)) return c->currentText();
  if (const auto* t = qobject_cast<const QTextEdit*>(w)) return t->toPlainText();
  if (const auto* t = qobject_cast<const QPlainTextEdit*>(w)) return t->toPlainText();
  return QString();
}

QString Describe(const QWidget* w) {
  const QString name = w->objectName().isEmpty() ? QStringLiteral("(no object name)") : w->objectName();
  return QStringLiteral("%1 %2").arg(QString::fromLatin1(w->metaObject()->className()), name);
}

}  // namespace

QStringList UnnamedInputControls(QWidget* window) {
  QStringList faults;
  QList<QWidget*> widgets = window->findChildren<QWidget*>();
  widgets.prepend(window);
  for (QWidget* w : widgets) {
    // Each window is checked on its own: the dialogs a window owns are windows of their own.
    if (!IsInputControl(w) || IsPartOfControl(w, window) || w->window() != window->window()) continue;
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);  // owned by Qt's cache
    const QString name = iface ? iface->text(QAccessible::Name).trimmed() : QString();
    if (name.isEmpty()) {
      faults << QStringLiteral("%1 has no accessible name").arg(Describe(w));
      continue;
    }
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
      const auto* box = qobject_cast<const QGroupBox*>(p);
      if (box && !box->title().isEmpty() && name == box->title().remove(QLatin1Char('&')).trimmed()) {
        faults << QStringLiteral("%1 is announced by its group box \"%2\"").arg(Describe(w), name);
        break;
      }
    }
    const QString current = CurrentText(w).trimmed();
    if (!current.isEmpty() && name == current)
      faults << QStringLiteral("%1 is announced by its current text \"%2\"").arg(Describe(w), name);
  }
  return faults;
}

}  // namespace ward::gui::testing

#include "gui/Accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace ward::gui {
namespace {

// A combo box named like every other input control: by its accessible name or its label buddy. The
// shown text is its value, and the list opens through the usual "show menu" action.
class TAccessibleComboBox : public QAccessibleWidget {
 public:
  explicit TAccessibleComboBox(QComboBox* combo) : QAccessibleWidget(combo, QAccessible::ComboBox) {}

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value) return Combo()->currentText();
    return QAccessibleWidget::text(t);
  }
  QStringList actionNames() const override {
    return QStringList{showMenuAction()} + QAccessibleWidget::actionNames();
  }
  void doAction(const QString& action) override {
    if (action == showMenuAction())
      Combo()->showPopup();
    else
      QAccessibleWidget::doAction(action);
  }

 private:
  QComboBox* Combo() const { return static_cast<QComboBox*>(widget()); }
};

QAccessibleInterface* ComboBoxFactory(const QString& key, QObject* object) {
  if (key == QLatin1String("QComboBox") && object && object->isWidgetType())
    return new TAccessibleComboBox(static_cast<QComboBox*>(object));  // owned by Qt's accessibility cache
  return nullptr;
}

}  // namespace

void InstallAccessibleNames() {
  QAccessible::installFactory(&ComboBoxFactory);  // a second install of the same factory is ignored
}

void NameClearButtons(QWidget* root) {
  for (QLineEdit* edit : root->findChildren<QLineEdit*>()) {
    if (!edit->isClearButtonEnabled()) continue;
    const QString of = edit->accessibleName().isEmpty() ? edit->placeholderText() : edit->accessibleName();
    for (QToolButton* b : edit->findChildren<QToolButton*>())
      b->setAccessibleName(of.isEmpty() ? QStringLiteral("Clear") : QStringLiteral("Clear %1").arg(of));
  }
}

void NameBuddiesByTheirLabels(QWidget* root) {
  for (const QLabel* label : root->findChildren<QLabel*>()) {
    QWidget* buddy = label->buddy();
    if (!buddy || !buddy->accessibleName().isEmpty()) continue;
    // "&&" shows one ampersand; a single "&" marks the mnemonic and is not shown.
    const QString text = label->text();
    QString name;
    for (qsizetype i = 0; i < text.size(); ++i) {
      if (text[i] == u'&' && ++i == text.size()) break;
      name += text[i];
    }
    buddy->setAccessibleName(name);
  }
}

QString ShownText(const QString& caption) {
  QString shown;
  shown.reserve(caption.size());
  for (qsizetype i = 0; i < caption.size(); ++i) {
    if (caption[i] == QLatin1Char('&')) {
      if (i + 1 >= caption.size()) break;  // a trailing marker marks nothing
      ++i;
    }
    shown += caption[i];
  }
  return shown;
}

QChar MnemonicOf(const QString& caption) {
  for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != QLatin1Char('&')) continue;
    if (caption[i + 1] != QLatin1Char('&')) return caption[i + 1].toUpper();
    ++i;  // "&&" is a shown "&"
  }
  return QChar();
}

}  // namespace ward::gui

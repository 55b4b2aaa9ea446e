#include "gui/Messages.h"

#include <QMessageBox>

#include "gui/Application.h"

namespace ward::gui {

namespace {

// Texts can carry what a server or a file said (an error text, a key-file path); they are shown as
// typed, never read as markup.
QMessageBox::StandardButton Show(QWidget* parent, QMessageBox::Icon icon, const QString& text,
                                 QMessageBox::StandardButtons buttons,
                                 QMessageBox::StandardButton defaultButton) {
  QMessageBox box(icon, ApplicationTitle(), text, buttons, parent);
  box.setTextFormat(Qt::PlainText);
  box.setDefaultButton(defaultButton);
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

}  // namespace

void TMessageBoxes::Warning(const QString& text) {
  Show(parent_, QMessageBox::Warning, text, QMessageBox::Ok, QMessageBox::Ok);
}

void TMessageBoxes::Information(const QString& text) {
  Show(parent_, QMessageBox::Information, text, QMessageBox::Ok, QMessageBox::Ok);
}

void TMessageBoxes::Error(const QString& text) {
  Show(parent_, QMessageBox::Critical, text, QMessageBox::Ok, QMessageBox::Ok);
}

bool TMessageBoxes::Confirm(const QString& text) {
  return Show(parent_, QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
         QMessageBox::Yes;
}

}  // namespace ward::gui

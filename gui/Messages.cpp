#include "gui/Messages.h"

#include <QMessageBox>

#include "gui/Application.h"

namespace ward::gui {

void TMessageBoxes::Warning(const QString& text) {
  QMessageBox::warning(parent_, ApplicationTitle(), text);
}

void TMessageBoxes::Information(const QString& text) {
  QMessageBox::information(parent_, ApplicationTitle(), text);
}

void TMessageBoxes::Error(const QString& text) {
  QMessageBox::critical(parent_, ApplicationTitle(), text);
}

bool TMessageBoxes::Confirm(const QString& text) {
  return QMessageBox::question(parent_, ApplicationTitle(), text, QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::No) == QMessageBox::Yes;
}

}  // namespace ward::gui

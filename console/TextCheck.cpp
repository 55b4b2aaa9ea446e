/*
 * Checks a typed text with the model's XML test and turns a failure into one warning that names
 * the field's caption, so a dialog can refuse its confirmation.
 */
#include "console/TextCheck.h"

#include "gui/Messages.h"
#include "model/Persistent.h"

namespace ward::console {

bool HoldsUnstorableChar(const QString& text) {
  // The text reaches the test as a UTF-8 std::string.
  return !model::IsXmlText(text.toStdString());
}

bool CheckStorableText(gui::IMessages& messages, const QString& caption, const QString& text) {
  if (!HoldsUnstorableChar(text)) return true;
  messages.Warning(QStringLiteral("The field \"%1\" holds a control character that cannot be stored. "
                                  "Remove it and try again.")
                       .arg(caption));
  return false;
}

}  // namespace ward::console

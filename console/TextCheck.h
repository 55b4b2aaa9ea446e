#pragma once
// Texts typed into the console travel in XML documents, which cannot carry NUL and most other control
// characters. A dialog checks each such field before storing it and refuses the whole confirmation with
// one warning naming the field, so a control character pasted by mistake never reaches the server.
#include <QString>

namespace ward::gui {
class IMessages;
}  // namespace ward::gui

namespace ward::console {

// True when text holds a character no XML document can carry.
bool HoldsUnstorableChar(const QString& text);

// When text holds such a character: shows "The field "<caption>" holds a control character that cannot
// be stored. Remove it and try again." as a warning and returns false. Otherwise returns true.
bool CheckStorableText(gui::IMessages& messages, const QString& caption, const QString& text);

}  // namespace ward::console

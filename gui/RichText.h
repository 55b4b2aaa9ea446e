#pragma once
#include <QString>
#include <QStringList>

namespace ward::gui {

// The rich-text heading block of the one-window programs: the heading in 14-point Tahoma, black, then
// each paragraph after an empty line. Paragraphs are rich text already (the caller escapes plain parts).
QString HeadingBlock(const QString& heading, const QStringList& paragraphsHtml);

// The plain text a rich text shows, as a reader of the window sees it; for checks.
QString PlainTextOf(const QString& html);

}  // namespace ward::gui

/*
 * Builds the heading-plus-paragraphs markup of the notices and turns markup back into the text a
 * reader sees.
 */
#include "gui/RichText.h"

#include <QTextDocument>

namespace ward::gui {

QString HeadingBlock(const QString& heading, const QStringList& paragraphsHtml) {
  // Only the heading is escaped, and paragraphs go in unchanged; heading "A&B" with {"x"} gives
  // the span around "A&amp;B" followed by "<br><br>x".
  QString html = QStringLiteral("<span style=\"font-family:'Tahoma'; font-size:14pt; color:#000000;\">") +
                 heading.toHtmlEscaped() + QStringLiteral("</span>");
  for (const QString& p : paragraphsHtml) html += QStringLiteral("<br><br>") + p;
  return html;
}

QString PlainTextOf(const QString& html) {
  // Parsing through a document resolves tags, breaks and entities the way the window displays
  // them.
  QTextDocument doc;
  doc.setHtml(html);
  return doc.toPlainText();
}

}  // namespace ward::gui

/*
 * Presents a TLogLineStore as a list model. With an empty filter, view rows are store rows;
 * otherwise shown_ holds the store indices of matching lines, in order. AppendText stores every
 * line and announces only the rows that become visible. SetFilter and Clear rebuild the view
 * through a model reset. data cuts long lines to kShownBytes and colours each line by its status
 * code.
 */
#include "console/log/LogModel.h"

#include <string>

#include "platform/CodePage.h"

namespace ward::console {

TLogModel::TLogModel(QObject* parent) : QAbstractListModel(parent) {}

int TLogModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  return static_cast<int>(filter_.Empty() ? store_.Count() : shown_.size());
}

QString TLogModel::ShownText(std::string_view line) {
  // The cut counts bytes of the ANSI text, before conversion, not characters.
  const bool cut = line.size() > kShownBytes;
  if (cut) line = line.substr(0, kShownBytes);
  QString text = QString::fromStdString(platform::AnsiToUtf8(line));
  // Control characters would be drawn as nothing or break the row: show their pictures instead.
  for (QChar& c : text) {
    // C0 controls map to the Control Pictures block; for example a tab, 0x09, becomes U+2409.
    if (c.unicode() < 0x20)
      c = QChar(0x2400 + c.unicode());
    else if (c.unicode() == 0x7f)
      c = QChar(0x2421);
    else if (c.unicode() >= 0x80 && c.unicode() < 0xa0)
      c = QChar(QChar::ReplacementCharacter);  // C1 controls (the code page's undefined bytes) have no picture
  }
  if (cut) text += QChar(0x2026);
  return text;
}

// Normal gives an invalid QColor, for which data returns nothing, so the view keeps its default
// text colour.
QColor TLogModel::LineColour(std::string_view line) {
  switch (LogLineColour(LogLineCode(line))) {
    case TLogColour::Black:
      return QColor(0, 0, 0);
    case TLogColour::Blue:
      return QColor(0, 0, 255);
    case TLogColour::Orange:
      return QColor(228, 120, 51);
    case TLogColour::Red:
      return QColor(255, 0, 0);
    case TLogColour::Normal:
      break;
  }
  return {};
}

QVariant TLogModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const std::string_view line = store_.Line(StoreRow(index.row()));
  switch (role) {
    case Qt::DisplayRole:
      return ShownText(line);
    case Qt::ToolTipRole:
    case Qt::AccessibleTextRole:
      // A tooltip is offered only for lines that were cut.
      return line.size() > kShownBytes ? QVariant(ShownText(line)) : QVariant();
    case Qt::ForegroundRole: {
      const QColor c = LineColour(line);
      return c.isValid() ? QVariant(c) : QVariant();
    }
    default:
      return {};
  }
}

size_t TLogModel::AppendText(std::string_view text) {
  const size_t before = store_.Count();
  // Taken before the store grows, because with an empty filter rowCount follows the store.
  const int firstShown = rowCount();
  size_t added = 0;
  // A counting pass first: Qt needs beginInsertRows before the data changes, so the row range must
  // be known in advance. Example: "a\r\nb\n" counts 2 lines.
  SplitLogText(text, [&](std::string_view) { ++added; });
  if (added == 0) return 0;
  if (filter_.Empty()) {
    beginInsertRows(QModelIndex(), firstShown, firstShown + static_cast<int>(added) - 1);
    SplitLogText(text, [&](std::string_view line) { store_.Append(line); });
    endInsertRows();
    return added;
  }
  // With a filter the store can grow outside begin/end, because rowCount reads shown_, which is
  // not yet changed.
  SplitLogText(text, [&](std::string_view line) { store_.Append(line); });
  std::vector<uint32_t> matching;
  for (size_t row = before; row < store_.Count(); ++row) {
    if (filter_.Matches(store_.Line(row))) matching.push_back(static_cast<uint32_t>(row));
  }
  if (!matching.empty()) {
    beginInsertRows(QModelIndex(), firstShown, firstShown + static_cast<int>(matching.size()) - 1);
    shown_.insert(shown_.end(), matching.begin(), matching.end());
    endInsertRows();
  }
  // Returns the lines stored, which may be more than the rows that became visible.
  return added;
}

void TLogModel::Clear() {
  beginResetModel();
  store_.Clear();
  std::vector<uint32_t>().swap(shown_);
  endResetModel();
}

void TLogModel::SetFilter(const TLogFilter& filter) {
  beginResetModel();
  filter_ = filter;
  std::vector<uint32_t>().swap(shown_);
  // An empty filter leaves shown_ empty, since rows then map straight to the store.
  if (!filter_.Empty()) {
    for (size_t row = 0; row < store_.Count(); ++row) {
      if (filter_.Matches(store_.Line(row))) shown_.push_back(static_cast<uint32_t>(row));
    }
  }
  endResetModel();
}

}  // namespace ward::console

#pragma once
// TLogModel: the log grid's one column over a TLogLineStore. The text and the colour of a row are made
// when the view asks for them (only for the rows it draws); nothing per row is cached. With a filter
// set, the model shows the matching rows only; the store keeps every row.
#include <QAbstractListModel>
#include <QColor>
#include <cstdint>
#include <string_view>
#include <vector>

#include "console/log/LogLineStore.h"

namespace ward::console {

class TLogModel : public QAbstractListModel {
  Q_OBJECT
 public:
  // A line longer than this many bytes is shown cut, with an ellipsis; it is stored and saved whole.
  static constexpr size_t kShownBytes = 4096;

  explicit TLogModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;

  // Appends each line of a GetLog answer as one row; returns how many lines were appended.
  size_t AppendText(std::string_view text);
  // Removes every row.
  void Clear();
  void SetFilter(const TLogFilter& filter);

  const TLogLineStore& Store() const { return store_; }
  // The store's row of a shown row.
  size_t StoreRow(int row) const {
    return filter_.Empty() ? static_cast<size_t>(row) : shown_[static_cast<size_t>(row)];
  }
  // The text a row shows (control characters made visible, long lines cut).
  static QString ShownText(std::string_view line);
  // The colour a line is drawn in; an invalid colour for the view's normal text colour.
  static QColor LineColour(std::string_view line);

 private:
  TLogLineStore store_;
  TLogFilter filter_;
  std::vector<uint32_t> shown_;  // store rows that match the filter, when one is set
};

}  // namespace ward::console

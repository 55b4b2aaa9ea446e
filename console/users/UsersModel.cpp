/*
 * Serves the users grid straight from the collection it was given. The table model reads each cell
 * from the user at that row. The proxy filters rows by text and sorts them by a precomputed rank.
 * Reload fixes the row count between reset signals, and every read then goes through UserAt, which
 * yields null for rows the collection has since lost. The proxy's sort ranks every source row once
 * per column and lessThan compares those ranks, while a model reset marks the ranks stale so the
 * next sort rebuilds them.
 */
#include "console/users/UsersModel.h"

#include <algorithm>
#include <string_view>

#include "console/users/UserArt.h"
#include "model/UUserList.h"

namespace ward::console {
namespace {

// Folds only ASCII A-Z by adding 32 ('B' 66 becomes 'b' 98); every other byte, including those of
// multi-byte UTF-8 characters, passes through unchanged.
unsigned char Lower(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c;
}

// Orders texts by their UTF-8 bytes with A-Z folded (so that "bob" and "Bob" sort together); the
// grid's texts are compared in place, without converting 100,000 names for every comparison.
int CompareFolded(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const unsigned char x = Lower(static_cast<unsigned char>(a[i]));
    const unsigned char y = Lower(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  // With equal folded prefixes the shorter text sorts first, so "bo" precedes "Bob".
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  // Texts equal when folded are ordered by their raw bytes so the order stays total: "Bob" (66)
  // comes before "bob" (98).
  return a.compare(b);
}

// An ASCII needle (already lower case) inside a UTF-8 text, A-Z folded. Bytes of other characters never
// equal ASCII bytes, so the search cannot match inside one.
bool ContainsFolded(std::string_view hay, std::string_view needle) {
  // The needle is compared unfolded because SetFilterText stores it in lower case already; only
  // the haystack's bytes are folded.
  return std::search(hay.begin(), hay.end(), needle.begin(), needle.end(), [](char h, char n) {
           return Lower(static_cast<unsigned char>(h)) == static_cast<unsigned char>(n);
         }) != hay.end();
}

// True for an empty text too; when every UTF-16 unit is below 0x80, the UTF-8 form holds the same
// characters byte for byte.
bool IsAscii(const QString& s) {
  return std::all_of(s.begin(), s.end(), [](QChar c) { return c.unicode() < 0x80; });
}

}  // namespace

// The four pictures are built once here and handed out by data() for every cell, so painting a
// large grid creates no icons.
TUsersModel::TUsersModel(const model::TSSHUserCollection& users, QObject* parent)
    : QAbstractTableModel(parent),
      users_(users),
      enabled_(UserArtIcon(TUserArt::Enabled)),
      disabled_(UserArtIcon(TUserArt::Disabled)),
      allowed_(UserArtIcon(TUserArt::Allowed)),
      denied_(UserArtIcon(TUserArt::Denied)) {}

// rows_ changes only between beginResetModel and endResetModel, so views never see the count move
// without a reset; the proxy's modelReset handler drops its ranks at the same moment.
void TUsersModel::Reload() {
  beginResetModel();
  rows_ = users_.Count();
  endResetModel();
}

const model::TSSHUserCollectionItem* TUsersModel::UserAt(int row) const {
  // Checks both the count the views were told (rows_) and the collection's live count, since the
  // collection can shrink between reloads.
  if (row < 0 || row >= rows_ || row >= users_.Count()) return nullptr;
  return &users_.Items(row);
}

int TUsersModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : rows_;
}

int TUsersModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumnCount;
}

QVariant TUsersModel::data(const QModelIndex& index, int role) const {
  const model::TSSHUserCollectionItem* u = UserAt(index.row());
  if (!u) return {};
  const int col = index.column();
  // Shared by the SSH, SFTP and FWD columns: a picture for DecorationRole, a word for tooltips and
  // accessibility, and nothing for DisplayRole, so those cells show only the picture.
  auto flag = [&](bool allowed) -> QVariant {
    switch (role) {
      case Qt::DecorationRole:
        return allowed ? allowed_ : denied_;
      case Qt::ToolTipRole:
      case Qt::AccessibleTextRole:
        return allowed ? QStringLiteral("Allowed") : QStringLiteral("Denied");
      default:
        return {};
    }
  };
  switch (col) {
    case kColPosition:
      // The hidden position column yields the row number itself, which is the user's index in the
      // collection.
      return role == Qt::DisplayRole ? QVariant(index.row()) : QVariant();
    case kColStatus: {
      // Any status other than asEnabled shows as disabled.
      const bool enabled = u->AccountStatus() == model::asEnabled;
      switch (role) {
        case Qt::DecorationRole:
          return enabled ? enabled_ : disabled_;
        case Qt::ToolTipRole:
        case Qt::AccessibleTextRole:
          return enabled ? QStringLiteral("Enabled") : QStringLiteral("Disabled");
        default:
          return {};
      }
    }
    case kColUsername:
    case kColHomeDir:
      // Name and home folder give the same text for the tooltip as for the cell.
      if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return QString::fromStdString(col == kColUsername ? u->Username() : u->HomeDir());
      return {};
    case kColSSH:
      return flag(u->AllowSSH());
    case kColSFTP:
      return flag(u->AllowSFTP());
    case kColFwd:
      return flag(u->AllowForward());
    default:
      return {};
  }
}

QVariant TUsersModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal) return {};
  // The position column (0) and the status column (1) have no header text; status gets only the
  // tooltip below.
  static const char* const kHeaders[kColumnCount] = {"",    "",     "Username", "Home Directory",
                                                     "SSH", "SFTP", "FWD"};
  if (section < 0 || section >= kColumnCount) return {};
  if (role == Qt::DisplayRole) return QString::fromLatin1(kHeaders[section]);
  if ((role == Qt::ToolTipRole || role == Qt::AccessibleTextRole) && section == kColStatus)
    return QStringLiteral("Account status");
  return {};
}

TUsersProxy::TUsersProxy(const TUsersModel& source, QObject* parent)
    : QSortFilterProxyModel(parent), source_(source) {
  // Sorting and filtering happen when asked for, never behind the grid's back.
  setDynamicSortFilter(false);
  // A reset can change the row count and the user behind every row, so the ranks are marked stale
  // and the next sort() rebuilds them instead of reusing them.
  connect(&source, &QAbstractItemModel::modelReset, this, [this] { rankColumn_ = -1; });
}

void TUsersProxy::SetFilterText(const QString& text) {
  filter_ = text;
  // An empty asciiFilter_ sends filterAcceptsRow to the slower QString search, used for any filter
  // text with a non-ASCII character.
  asciiFilter_ = IsAscii(text) ? text.toLower().toStdString() : std::string();
  invalidateRowsFilter();
}

int TUsersProxy::Compare(const model::TSSHUserCollectionItem& a, const model::TSSHUserCollectionItem& b,
                         int column) {
  switch (column) {
    case TUsersModel::kColStatus:
      // Orders by the numeric value of the status enumeration.
      return static_cast<int>(a.AccountStatus()) - static_cast<int>(b.AccountStatus());
    case TUsersModel::kColUsername:
      return CompareFolded(a.Username(), b.Username());
    case TUsersModel::kColHomeDir:
      return CompareFolded(a.HomeDir(), b.HomeDir());
    // Allowed (picture 0) before denied (picture 1), as the pictures' numbers order them.
    case TUsersModel::kColSSH:
      // Example: a allows SSH (1) and b does not (0), so 0 - 1 = -1 and a sorts first.
      return static_cast<int>(b.AllowSSH()) - static_cast<int>(a.AllowSSH());
    case TUsersModel::kColSFTP:
      return static_cast<int>(b.AllowSFTP()) - static_cast<int>(a.AllowSFTP());
    case TUsersModel::kColFwd:
      return static_cast<int>(b.AllowForward()) - static_cast<int>(a.AllowForward());
    default:
      return 0;
  }
}

void TUsersProxy::sort(int column, Qt::SortOrder order) {
  // A repeated sort on the already ranked column, such as flipping the order, reuses rank_; column
  // -1 skips ranking and leaves Qt to restore source order.
  if (column >= 0 && column != rankColumn_) {
    const int rows = source_.rowCount();
    // byOrder starts as 0..rows-1 and is sorted into the column's order; std::stable_sort keeps
    // database order among equal keys.
    std::vector<int> byOrder(static_cast<size_t>(rows));
    for (int r = 0; r < rows; ++r) byOrder[static_cast<size_t>(r)] = r;
    // Rows the database no longer holds (it changed since the last reload) go first; equal keys keep
    // the database order.
    std::stable_sort(byOrder.begin(), byOrder.end(), [&](int x, int y) {
      const model::TSSHUserCollectionItem* a = source_.UserAt(x);
      const model::TSSHUserCollectionItem* b = source_.UserAt(y);
      // Of a missing and a present user the missing one is less; two missing ones compare equal.
      if (!a || !b) return a == nullptr && b != nullptr;
      return Compare(*a, *b, column) < 0;
    });
    rank_.assign(static_cast<size_t>(rows), 0);
    // Inverts byOrder so rank_[sourceRow] is that row's place. Example by username with rows
    // carol, Alice, bob: byOrder becomes [1, 2, 0] and rank_ becomes [2, 0, 1].
    for (int i = 0; i < rows; ++i) rank_[static_cast<size_t>(byOrder[static_cast<size_t>(i)])] = i;
    rankColumn_ = column;
  }
  // Qt's sort then orders the rows through lessThan in the requested direction.
  QSortFilterProxyModel::sort(column, order);
}

bool TUsersProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const {
  const auto l = static_cast<size_t>(left.row()), r = static_cast<size_t>(right.row());
  // lessThan receives source-model indexes, so their rows index rank_ directly; any other column,
  // or rows beyond rank_, fall back to database order.
  if (left.column() == rankColumn_ && l < rank_.size() && r < rank_.size()) return rank_[l] < rank_[r];
  return left.row() < right.row();
}

bool TUsersProxy::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
  // An empty filter accepts every row, including rows whose user the collection no longer holds.
  if (filter_.isEmpty()) return true;
  const model::TSSHUserCollectionItem* u = source_.UserAt(sourceRow);
  // With a filter set, rows whose user is gone are hidden.
  if (!u) return false;
  if (!asciiFilter_.empty()) {
    return ContainsFolded(u->Username(), asciiFilter_) || ContainsFolded(u->HomeDir(), asciiFilter_) ||
           ContainsFolded(u->Description(), asciiFilter_);
  }
  // Non-ASCII filter: each of the three texts is converted to QString and searched ignoring case,
  // which folds letters beyond A-Z as well.
  for (const std::string* text : {&u->Username(), &u->HomeDir(), &u->Description()}) {
    if (QString::fromStdString(*text).contains(filter_, Qt::CaseInsensitive)) return true;
  }
  return false;
}

}  // namespace ward::console

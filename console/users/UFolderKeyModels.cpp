/*
 * Implements the text helpers that the folder and key dialogs share, and two read-only table
 * models that present a user's folder and key collections to a QTableView. Each model keeps only a
 * pointer to its collection and answers data() straight from it. After the collection changes, the
 * owner must call Refresh to reset the views; the key model also caches one fingerprint per row
 * until that reset. SetUpListGrid and SelectedPosition rely on column 0 holding the row's
 * collection position, which both models return as the DisplayRole of colPos.
 */
#include "console/users/UFolderKeyModels.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QPixmap>
#include <QTableView>

#include "console/UArtwork.h"
#include "keys/PublicKey.h"
#include "model/UUserList.h"
#include "platform/CodePage.h"

namespace ward::console {

QString TrimCtl(const QString& text) {
  // For example, "  pub\t" becomes "pub", and a text of only blanks becomes empty because b runs
  // up to e.
  qsizetype b = 0, e = text.size();
  while (b < e && text[b].unicode() <= 0x20) ++b;
  while (e > b && text[e - 1].unicode() <= 0x20) --e;
  return text.mid(b, e - b);
}

QString CleanFolderName(const QString& typed) {
  QString name = TrimCtl(typed);
  name.remove(QLatin1Char('\\'));
  name.remove(QLatin1Char('/'));
  return name;
}

bool SameNameIgnoringAsciiCase(const QString& a, const QString& b) {
  if (a.size() != b.size()) return false;
  // Only a to z are folded, so "Docs" matches "DOCS" but "é" does not match "É". The length check
  // comes first because the loop indexes both strings at the same positions.
  const auto fold = [](char16_t c) -> char16_t {
    return c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c;
  };
  for (qsizetype i = 0; i < a.size(); ++i) {
    if (fold(a[i].unicode()) != fold(b[i].unicode())) return false;
  }
  return true;
}

std::vector<std::string> MemoLines(const QString& text) {
  std::vector<std::string> lines;
  const QStringList parts = text.split(QLatin1Char('\n'));
  for (qsizetype i = 0; i < parts.size(); ++i) {
    QString line = parts[i];
    // For example, "a\r\nb\r\n" splits into "a\r", "b\r" and "", which gives "a" and "b". "a\n\n"
    // gives "a" and "", and an empty text gives no lines.
    if (i == parts.size() - 1 && line.isEmpty()) break;  // the line end after the last line
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    lines.push_back(line.toStdString());
  }
  return lines;
}

void SetUpListGrid(QTableView* grid, QAbstractItemModel* model) {
  grid->setModel(model);
  grid->setColumnHidden(0, true);
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->setWordWrap(false);
  grid->setTabKeyNavigation(false);  // Tab leaves the list for the buttons
  grid->verticalHeader()->hide();
  // Row height is the font height plus 8 pixels, and with wrapping off every row stays one line.
  grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 8);
  grid->horizontalHeader()->setSectionsMovable(false);
  grid->horizontalHeader()->setHighlightSections(false);
}

int SelectedPosition(const QTableView* grid) {
  const QModelIndexList rows = grid->selectionModel()->selectedRows(0);
  // Reads the DisplayRole of column 0 rather than the view row; both models return the row number
  // there.
  return rows.isEmpty() ? -1 : grid->model()->data(rows.first()).toInt();
}

namespace {

QPixmap FlagPicture(bool allowed) {
  // Without a QGuiApplication, the pictures are drawn at a ratio of 1.
  const qreal dpr = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
  return allowed ? AllowedPixmap(16, dpr) : DeniedPixmap(16, dpr);
}

}  // namespace

// ---- TVFListModel

TVFListModel::TVFListModel(QObject* parent) : QAbstractTableModel(parent) {}

void TVFListModel::SetFolders(const model::TSSHFolderCollection* folders) {
  // The reset brackets the pointer swap, so attached views drop every row before the new
  // collection is read.
  beginResetModel();
  folders_ = folders;
  endResetModel();
}

void TVFListModel::Refresh() {
  // An empty reset makes the views query rowCount and data again, picking up adds, deletes and
  // edits.
  beginResetModel();
  endResetModel();
}

int TVFListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() || !folders_ ? 0 : folders_->Count();
}

int TVFListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumns;
}

bool TVFListModel::Flag(int row, int column) const {
  const model::TSSHFolderCollectionItem& f = folders_->Items(row);
  const model::TPermissions& p = *f.Permissions();
  switch (column) {
    case 3:
      return p.canGetFile();
    case 4:
      return p.canPutFile();
    case 5:
      return p.canDelFile();
    case 6:
      return p.canModFile();
    case 7:
      return p.canRenFile();
    case 8:
      return p.canListDir();
    case 9:
      return p.canMakeDir();
    case 10:
      return p.canDelDir();
    case 11:
      return p.canRenDir();
    default:
      // Column 12 (colVisible), and any column not listed above, reads the visibility flag.
      return f.Visible();
  }
}

QVariant TVFListModel::data(const QModelIndex& index, int role) const {
  if (!folders_ || !index.isValid() || index.row() >= folders_->Count()) return {};
  const int row = index.row(), col = index.column();
  const model::TSSHFolderCollectionItem& f = folders_->Items(row);
  // Columns 3 to 12 carry no text, only a picture plus tooltip and accessible text: "visible" or
  // "hidden" for column 12, "allowed" or "denied" for the rest.
  if (col >= colFirstFlag) {
    const bool on = Flag(row, col);
    switch (role) {
      case Qt::DecorationRole:
        return FlagPicture(on);
      case Qt::ToolTipRole:
      case Qt::AccessibleTextRole:
        if (col == colVisible) return on ? QStringLiteral("visible") : QStringLiteral("hidden");
        return on ? QStringLiteral("allowed") : QStringLiteral("denied");
      default:
        return {};
    }
  }
  if (role == Qt::DisplayRole) {
    // The hidden position column holds the plain row number, which SelectedPosition reads back.
    if (col == colPos) return row;
    return QString::fromStdString(col == colName ? f.VirtualDir() : f.ActualDir());
  }
  if (role == Qt::ToolTipRole && col == colActual) return QString::fromStdString(f.ActualDir());
  return {};
}

QVariant TVFListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  static const char* const kHeaders[kColumns] = {"",
                                                 "Virt. Folder Name",
                                                 "Actual Folder",
                                                 "F.Down",
                                                 "F.Up",
                                                 "F.Del",
                                                 "F.Mod",
                                                 "F.Ren",
                                                 "D.List",
                                                 "D.New",
                                                 "D.Del",
                                                 "D.Ren",
                                                 "Vis"};
  return section >= 0 && section < kColumns ? QString::fromLatin1(kHeaders[section]) : QVariant();
}

// ---- TPKListModel

TPKListModel::TPKListModel(QObject* parent) : QAbstractTableModel(parent) {}

void TPKListModel::SetKeys(const model::TSSHPubKeyCollection* keys) {
  keys_ = keys;
  Refresh();
}

void TPKListModel::Refresh() {
  beginResetModel();
  // The row count is fixed here from the collection's size, because rowCount reads known_. A key
  // added later appears only after the next Refresh.
  const size_t n = keys_ ? static_cast<size_t>(keys_->Count()) : 0;
  // Every cached fingerprint is dropped, so each row is parsed again the first time it is shown.
  fingerprints_.assign(n, QString());
  known_.assign(n, false);
  endResetModel();
}

int TPKListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() || !keys_ ? 0 : static_cast<int>(known_.size());
}

int TPKListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumns;
}

QString TPKListModel::FingerprintAt(int row) const {
  const auto r = static_cast<size_t>(row);
  if (!known_[r]) {
    const std::string joined = keys_->Items(row).PubKey()->JoinedText();
    const auto key = keys::ParsePublicKey(platform::Utf8ToAnsi(joined).bytes);
    // A key that does not parse caches an empty fingerprint and is still marked known, so it is
    // not parsed again before the next refresh.
    fingerprints_[r] = key ? QString::fromStdString(keys::FingerprintLine(*key)) : QString();
    known_[r] = true;
  }
  return fingerprints_[r];
}

QVariant TPKListModel::data(const QModelIndex& index, int role) const {
  if (!keys_ || !index.isValid() || index.row() >= rowCount()) return {};
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
  const int row = index.row();
  const model::TSSHPubKeyCollectionItem& k = keys_->Items(row);
  switch (index.column()) {
    case colPos:
      return role == Qt::DisplayRole ? QVariant(row) : QVariant();
    case colName:
      return QString::fromStdString(k.KeyName());
    case colKey: {
      std::string runTogether;
      // The stored lines are joined with no separator, so a key split over several memo lines
      // reads as one string.
      for (const std::string& line : k.PubKey()->Lines()) runTogether += line;
      return QString::fromStdString(runTogether);
    }
    default:
      return FingerprintAt(row);
  }
}

QVariant TPKListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case colName:
      return QStringLiteral("Key Description");
    case colKey:
      return QStringLiteral("Actual Public Key");
    case colFingerprint:
      return QStringLiteral("Fingerprint");
    default:
      return QString();
  }
}

// ---- TCenteredPictureDelegate

void TCenteredPictureDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
  QStyledItemDelegate::initStyleOption(option, index);
  // The picture and any text are centred in the cell, with the picture placed above the text.
  option->decorationAlignment = Qt::AlignCenter;
  option->decorationPosition = QStyleOptionViewItem::Top;
  option->displayAlignment = Qt::AlignCenter;
}

}  // namespace ward::console

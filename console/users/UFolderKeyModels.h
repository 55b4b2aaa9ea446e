#pragma once
// The table models behind the virtual-folder list (VFGrid) and the public-key list (PKGrid), and the
// text rules both dialogs share. The models read the user's collections directly, so a list of any
// length costs only the rows on screen.
#include <QAbstractTableModel>
#include <QString>
#include <QStringList>
#include <QStyledItemDelegate>
#include <string>
#include <vector>

class QTableView;

namespace ward::model {
class TSSHFolderCollection;
class TSSHPubKeyCollection;
}  // namespace ward::model

namespace ward::console {

// Leading and trailing blanks and control characters (everything up to U+0020) removed.
QString TrimCtl(const QString& text);

// A typed virtual-folder name as it is stored: trimmed, then every backslash and slash dropped.
QString CleanFolderName(const QString& typed);

// Equal when they differ at most in the case of the letters A to Z; other letters must match exactly.
bool SameNameIgnoringAsciiCase(const QString& a, const QString& b);

// The lines of a multi-line text as a memo holds them: split at LF (a CR before it belongs to the line
// end), a line end after the last line starting no further line.
std::vector<std::string> MemoLines(const QString& text);

// The common look of the two lists: the model's rows, column 0 (the collection position) hidden, whole
// rows selected one at a time, no editing, fixed columns, no row numbers.
void SetUpListGrid(QTableView* grid, QAbstractItemModel* model);
// The collection position (column 0) of the grid's selected row, or -1 when none is selected.
int SelectedPosition(const QTableView* grid);

// VFGrid: column 0 (hidden) the folder's position, 1 the name, 2 the actual folder, 3 to 11 the nine
// permission flags, 12 the visibility flag, the flags as allowed/denied pictures.
class TVFListModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum Column { colPos = 0, colName = 1, colActual = 2, colFirstFlag = 3, colVisible = 12, kColumns = 13 };

  explicit TVFListModel(QObject* parent = nullptr);
  // Shows folders (null shows nothing); the model reads it until the next call.
  void SetFolders(const model::TSSHFolderCollection* folders);
  // Rebuilds the rows from the collection (RefreshFolderList).
  void Refresh();

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

  // The flag a picture column shows for the folder at row (columns 3 to 12).
  bool Flag(int row, int column) const;

 private:
  const model::TSSHFolderCollection* folders_ = nullptr;
};

// PKGrid: column 0 (hidden) the key's position, 1 "Key Description", 2 "Actual Public Key" (the lines run
// together), 3 "Fingerprint" (bits, SHA256 and type as ssh-keygen -l shows them).
class TPKListModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum Column { colPos = 0, colName = 1, colKey = 2, colFingerprint = 3, kColumns = 4 };

  explicit TPKListModel(QObject* parent = nullptr);
  void SetKeys(const model::TSSHPubKeyCollection* keys);
  // Rebuilds the rows from the collection (RefreshKeyList).
  void Refresh();

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

 private:
  QString FingerprintAt(int row) const;

  const model::TSSHPubKeyCollection* keys_ = nullptr;
  // Parsing a key costs far more than showing it: each row's fingerprint is worked out once, when first
  // shown, until the next refresh.
  mutable std::vector<QString> fingerprints_;
  mutable std::vector<bool> known_;
};

// Draws a cell's picture centred, for the flag columns.
class TCenteredPictureDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

}  // namespace ward::console

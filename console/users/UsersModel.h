#pragma once
// The users grid's data: a table model reading the local user database in place (no copies of the
// users), and the proxy that sorts and filters it for the view.
//
// Columns: 0 the user's position in UCfg.Users (hidden), 1 the status picture, 2 "Username",
// 3 "Home Directory", 4 "SSH", 5 "SFTP", 6 "FWD".
#include <QAbstractTableModel>
#include <QIcon>
#include <QSortFilterProxyModel>
#include <string>
#include <vector>

namespace ward::model {
class TSSHUserCollection;
class TSSHUserCollectionItem;
}  // namespace ward::model

namespace ward::console {

class TUsersModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum { kColPosition = 0, kColStatus, kColUsername, kColHomeDir, kColSSH, kColSFTP, kColFwd, kColumnCount };

  explicit TUsersModel(const model::TSSHUserCollection& users, QObject* parent = nullptr);

  // Takes the collection's current users as the rows. The collection may change between two reloads
  // (a user appended while the dialog is open, the database reloaded on connect); rows past its end
  // then read as empty until the next reload.
  void Reload();

  // The user a row stands for, or null when the collection no longer holds it.
  const model::TSSHUserCollectionItem* UserAt(int row) const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

 private:
  const model::TSSHUserCollection& users_;
  int rows_ = 0;
  QIcon enabled_, disabled_, allowed_, denied_;
};

class TUsersProxy : public QSortFilterProxyModel {
  Q_OBJECT
 public:
  explicit TUsersProxy(const TUsersModel& source, QObject* parent = nullptr);

  // Rows whose user name, home directory or description holds text, ignoring case; empty shows all.
  void SetFilterText(const QString& text);
  QString FilterText() const { return filter_; }

  // Orders the rows by the column. The order of every user is worked out once per sort from the
  // database itself, so the proxy's own sort only compares two numbers per step.
  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

 protected:
  bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
  bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

 private:
  // Negative, zero or positive as user a sorts before, with or after user b by the column.
  static int Compare(const model::TSSHUserCollectionItem& a, const model::TSSHUserCollectionItem& b,
                     int column);

  const TUsersModel& source_;
  std::vector<int> rank_;  // by source row: its place in the order of rankColumn_
  int rankColumn_ = -1;    // -1: rank_ is out of date (the rows were reloaded)
  QString filter_;
  std::string asciiFilter_;  // the filter folded to lower case when it is plain ASCII, else empty
};

}  // namespace ward::console

#pragma once
// TUsersPage: the main window's "Users" notebook page. The users grid (UGrid, a view over the local user
// database through TUsersModel and TUsersProxy), its filter, and the add, edit and delete commands with
// the one user dialog. Uploading is the main window's actSaveUsers, asked for with SaveUsersRequested.
#include <QWidget>
#include <functional>
#include <memory>

#include "console/ConsoleContext.h"

namespace Ui {
class TUsersPage;
}
class QLabel;
class QLineEdit;
class QTableView;

namespace ward::model {
class TSSHUserCollectionItem;
}  // namespace ward::model

namespace ward::console {

class TNetDlg;
class TUserDlg;
class TVFDlg;
class TKMDlg;
class TUsersModel;
class TUsersProxy;

class TUsersPage : public QWidget {
  Q_OBJECT
 public:
  TUsersPage(ConsoleContext& ctx, TNetDlg& netDlg, std::function<QString()> keyFileText,
             QWidget* parent = nullptr);
  ~TUsersPage() override;

  // Rebuilds the grid from UCfg; two rows or more are re-sorted by fLastSort.
  void FillUserGrid();
  // After the administrator sorted the grid by a column.
  void UGridAfterSort(int column);
  // A click on a column header: columns 2 to 6 sort (a second click reverses), column 1 does not.
  void HeaderClicked(int column);

  // The hidden number (position in UCfg.Users) of the selected row, -1 when none is selected.
  int SelectedPosition() const;
  bool HasSelectedRow() const { return SelectedPosition() >= 0; }
  // Selects the row that shows the user at this position (for keyboard-free tests and callers).
  void SelectPosition(int position);

  void actAddUserExecute();
  void actEditUserExecute();
  void actDelUserExecute();

  // The column the grid was last sorted by (1, the status picture, at start) and its direction.
  int fLastSort = 1;
  Qt::SortOrder fLastSortOrder = Qt::AscendingOrder;
  // The user being added or edited; null between commands.
  model::TSSHUserCollectionItem* user = nullptr;

  TUserDlg& UserDlg() const { return *userDlg_; }
  TVFDlg& VFDlg() const { return *vfDlg_; }
  TKMDlg& KMDlg() const { return *kmDlg_; }
  QTableView* UGrid() const;
  QLineEdit* edFilter() const;
  QLabel* lblCount() const;
  TUsersModel& Model() const { return *model_; }
  TUsersProxy& Proxy() const { return *proxy_; }

 signals:
  // The selected row changed (the edit and delete actions follow it).
  void SelectionChanged();
  // An add, edit or delete changed the local database and set fUsersChg: upload it now.
  void SaveUsersRequested();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowCount();
  void ApplyFilter(const QString& text);
  void EndCommand();

  ConsoleContext& FCtx;
  std::unique_ptr<Ui::TUsersPage> ui;
  TUsersModel* model_;  // Qt children of the page
  TUsersProxy* proxy_;
  std::unique_ptr<TUserDlg> userDlg_;
  std::unique_ptr<TVFDlg> vfDlg_;  // created once, reused for every user
  std::unique_ptr<TKMDlg> kmDlg_;
  // The header's sort mark: on the user-name column until the grid is first sorted.
  int shownSortColumn_ = 2;
  Qt::SortOrder shownSortOrder_ = Qt::AscendingOrder;
};

}  // namespace ward::console

#pragma once
// TVFDlg, "Virtual Folders": the virtual folders of one user with "Add", "Edit", "Delete" and "Close".
// Every change is made on the user's folder collection at once; the folders reach the server with the
// next upload of the user database. Modal results: Accepted ("Close"), Rejected (window closed),
// kModalAbort (the remote browser lost the connection while the folder form was open).
#include <QDialog>
#include <memory>

class QTableView;

namespace Ui {
class TVFDlg;
}
namespace ward::model {
class TSSHUserCollectionItem;
}

namespace ward::console {

class ConsoleContext;
class TAEVFDlg;
class TVFListModel;

class TVFDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TVFDlg(ConsoleContext& ctx, QWidget* parent = nullptr);
  ~TVFDlg() override;

  // Shows the folders of user modally and returns the modal result.
  int Execute(model::TSSHUserCollectionItem& user);

  // Points the list at user and fills it (what Execute does before showing the window).
  void SetUser(model::TSSHUserCollectionItem& user);
  void RefreshFolderList();

  // "Add", "Edit", "Delete".
  void AdvGlowButton1Click();
  void AdvGlowButton2Click();
  void AdvGlowButton3Click();

  QTableView* VFGrid() const;
  TVFListModel* Model() const;
  TAEVFDlg* FolderForm() const;
  // Selects the row (-1: none).
  void SelectRow(int row);

 private:
  ConsoleContext& ctx_;
  std::unique_ptr<Ui::TVFDlg> ui;
  TVFListModel* model_;
  TAEVFDlg* form_;
  model::TSSHUserCollectionItem* user_ = nullptr;
};

}  // namespace ward::console

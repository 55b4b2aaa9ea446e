#pragma once
// TKMDlg, "Manage User's Public Keys": the public keys of one user with "Add", "Delete" and "Close".
// Every change is made on the user's key collection at once; the keys reach the server with the next
// upload of the user database.
#include <QDialog>
#include <memory>

class QTableView;

namespace Ui {
class TKMDlg;
}
namespace ward::model {
class TSSHUserCollectionItem;
}

namespace ward::console {

class ConsoleContext;
class TAddPKDlg;
class TPKListModel;

class TKMDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TKMDlg(ConsoleContext& ctx, QWidget* parent = nullptr);
  ~TKMDlg() override;

  // Shows the keys of user modally and returns the modal result (Accepted for "Close").
  int Execute(model::TSSHUserCollectionItem& user);

  void SetUser(model::TSSHUserCollectionItem& user);
  void RefreshKeyList();

  // "Add" and "Delete".
  void AdvGlowButton1Click();
  void AdvGlowButton3Click();

  QTableView* PKGrid() const;
  TPKListModel* Model() const;
  TAddPKDlg* AddForm() const;
  void SelectRow(int row);  // -1: none

 private:
  ConsoleContext& ctx_;
  std::unique_ptr<Ui::TKMDlg> ui;
  TPKListModel* model_;
  TAddPKDlg* addForm_;
  model::TSSHUserCollectionItem* user_ = nullptr;
};

}  // namespace ward::console

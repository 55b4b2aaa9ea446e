/*
 * Shows one user's public keys in a grid and lets the administrator add a key through the add form
 * or delete the selected one, editing the user's key collection directly. Execute binds the list
 * model and the user pointer, runs the dialog modally, then unbinds both. The add and delete
 * handlers therefore do nothing unless Execute or SetUser has set a user. Each change marks the
 * user database as changed through the context and refreshes the list.
 */
#include "console/users/UManageKeys.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTableView>

#include "console/ConsoleContext.h"
#include "console/users/UAddPK.h"
#include "console/users/UFolderKeyModels.h"
#include "gui/Messages.h"
#include "model/UUserList.h"
#include "ui_UManageKeys.h"

namespace ward::console {

TKMDlg::TKMDlg(ConsoleContext& ctx, QWidget* parent)
    : QDialog(parent),
      ctx_(ctx),
      ui(std::make_unique<Ui::TKMDlg>()),
      model_(new TPKListModel(this)),
      addForm_(new TAddPKDlg(ctx, this)) {
  ui->setupUi(this);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  QTableView* grid = ui->PKGrid;
  SetUpListGrid(grid, model_);
  grid->horizontalHeader()->setStretchLastSection(true);
  grid->setColumnWidth(TPKListModel::colName, 160);
  grid->setColumnWidth(TPKListModel::colKey, 240);
  // The minimum width is the two fixed columns plus room for the rest: 160 + 240 + 430 = 830
  // pixels.
  grid->setMinimumSize(160 + 240 + 430, 220);
  connect(ui->AdvGlowButton1, &QPushButton::clicked, this, &TKMDlg::AdvGlowButton1Click);
  connect(ui->AdvGlowButton3, &QPushButton::clicked, this, &TKMDlg::AdvGlowButton3Click);
  connect(ui->btnClose, &QPushButton::clicked, this, &QDialog::accept);
}

TKMDlg::~TKMDlg() = default;

int TKMDlg::Execute(model::TSSHUserCollectionItem& user) {
  SetUser(user);
  ui->PKGrid->setFocus();
  const int result = exec();
  // The model is unbound after exec returns, so it no longer holds the user's key collection once
  // the dialog is closed.
  model_->SetKeys(nullptr);
  user_ = nullptr;
  return result;
}

void TKMDlg::SetUser(model::TSSHUserCollectionItem& user) {
  user_ = &user;
  model_->SetKeys(user.PubKeys());
}

void TKMDlg::RefreshKeyList() {
  model_->Refresh();
}

void TKMDlg::SelectRow(int row) {
  if (row < 0) {
    ui->PKGrid->clearSelection();
    return;
  }
  ui->PKGrid->selectRow(row);
}

void TKMDlg::AdvGlowButton1Click() {
  if (!user_) return;
  if (addForm_->Execute(*user_) == QDialog::Accepted) {
    // The local database now differs from the server's.
    ctx_.SetUsersChanged();
    RefreshKeyList();
    // The new key is the last row, so that row is selected.
    SelectRow(model_->rowCount() - 1);
  }
}

void TKMDlg::AdvGlowButton3Click() {
  if (!user_) return;
  if (ctx_.Messages().Confirm(QStringLiteral("Are you sure you want to delete all selected Public Keys?"))) {
    // When nothing is selected the position is negative, and the bounds check skips the delete.
    const int pos = SelectedPosition(ui->PKGrid);
    if (pos >= 0 && pos < user_->PubKeys()->Count()) {
      user_->PubKeys()->Delete(pos);
      ctx_.SetUsersChanged();
    }
  }
  // The list is refreshed even when the confirmation was declined.
  RefreshKeyList();
}

QTableView* TKMDlg::PKGrid() const {
  return ui->PKGrid;
}
TPKListModel* TKMDlg::Model() const {
  return model_;
}
TAddPKDlg* TKMDlg::AddForm() const {
  return addForm_;
}

}  // namespace ward::console

/*
 * Lists one user's virtual folders and adds, edits or deletes them through one shared folder form,
 * writing straight into the user's folder collection. Execute binds the model and the user, runs
 * modally, then unbinds both. Add and edit check the form's text before changing anything: blank
 * fields, a duplicate name (on add only) and storable text. Each change marks the user database
 * changed and refreshes the list. When the form ends with kModalAbort, this dialog closes with the
 * same result, so its caller sees the abort.
 */
#include "console/users/UVirtFolders.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include "console/ConsoleContext.h"
#include "console/TextCheck.h"
#include "console/users/UAddEditVF.h"
#include "console/users/UFolderKeyModels.h"
#include "gui/Messages.h"
#include "model/UUserList.h"
#include "ui_UVirtFolders.h"

namespace ward::console {
namespace {

const QString kBlank = QStringLiteral("Virtual folder name and actual folder name cannot be left blank...");

}  // namespace

TVFDlg::TVFDlg(ConsoleContext& ctx, QWidget* parent)
    : QDialog(parent),
      ctx_(ctx),
      ui(std::make_unique<Ui::TVFDlg>()),
      model_(new TVFListModel(this)),
      form_(new TAEVFDlg(ctx, this)) {
  ui->setupUi(this);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  QTableView* grid = ui->VFGrid;
  SetUpListGrid(grid, model_);
  grid->setTextElideMode(Qt::ElideMiddle);
  auto* pictures = new TCenteredPictureDelegate(grid);
  // Each flag column from colFirstFlag up to kColumns gets the shared centered-picture delegate
  // and a width of 52 pixels.
  for (int c = TVFListModel::colFirstFlag; c < TVFListModel::kColumns; ++c) {
    grid->setItemDelegateForColumn(c, pictures);
    grid->setColumnWidth(c, 52);
  }
  grid->setColumnWidth(TVFListModel::colName, 130);
  grid->setColumnWidth(TVFListModel::colActual, 220);
  // 130 + 220 + 10 * 52 + 24 = 894 pixels.
  grid->setMinimumWidth(130 + 220 + 10 * 52 + 24);
  connect(ui->AdvGlowButton1, &QPushButton::clicked, this, &TVFDlg::AdvGlowButton1Click);
  connect(ui->AdvGlowButton2, &QPushButton::clicked, this, &TVFDlg::AdvGlowButton2Click);
  connect(ui->AdvGlowButton3, &QPushButton::clicked, this, &TVFDlg::AdvGlowButton3Click);
  // A double-click on a row runs Edit.
  connect(grid, &QTableView::doubleClicked, this, &TVFDlg::AdvGlowButton2Click);
  connect(ui->btnClose, &QPushButton::clicked, this, &QDialog::accept);
}

TVFDlg::~TVFDlg() = default;

int TVFDlg::Execute(model::TSSHUserCollectionItem& user) {
  SetUser(user);
  ui->VFGrid->setFocus();
  const int result = exec();
  model_->SetFolders(nullptr);
  user_ = nullptr;
  return result;
}

void TVFDlg::SetUser(model::TSSHUserCollectionItem& user) {
  user_ = &user;
  model_->SetFolders(user.VirtualFolders());
  RefreshFolderList();
}

void TVFDlg::RefreshFolderList() {
  model_->Refresh();
}

void TVFDlg::SelectRow(int row) {
  if (row < 0) {
    ui->VFGrid->clearSelection();
    return;
  }
  ui->VFGrid->selectRow(row);
}

void TVFDlg::AdvGlowButton1Click() {
  if (!user_) return;
  form_->ClearAll();
  const int result = form_->exec();
  // An aborted form closes this dialog as well, with the same result.
  if (result == kModalAbort) {
    done(kModalAbort);
    return;
  }
  if (result != QDialog::Accepted) return;

  model::TSSHFolderCollection& folders = *user_->VirtualFolders();
  // The cleaned name is compared ignoring ASCII case, so "Docs" clashes with an existing "docs".
  const QString name = CleanFolderName(form_->edVirtualName()->text());
  for (int i = 0; i < folders.Count(); ++i) {
    if (SameNameIgnoringAsciiCase(name, QString::fromStdString(folders.Items(i).VirtualDir()))) {
      ctx_.Messages().Warning(QStringLiteral(
          "A virtual folder with that name already exists, please choose a different name..."));
      return;
    }
  }
  const QString actual = form_->edActualDir()->text();
  // The name is tested after cleaning, and the actual folder after TrimCtl, so text made only of
  // control characters counts as blank.
  if (name.isEmpty() || TrimCtl(actual).isEmpty()) {
    ctx_.Messages().Warning(kBlank);
    return;
  }
  if (!CheckStorableText(ctx_.Messages(), QStringLiteral("Virtual Name"), name) ||
      !CheckStorableText(ctx_.Messages(), QStringLiteral("Actual Dir"), actual))
    return;

  // The folder is appended only after every check has passed, so a rejected entry leaves the
  // collection unchanged.
  model::TSSHFolderCollectionItem& folder = folders.Add();
  folder.SetVirtualDir(name.toStdString());
  folder.SetActualDir(actual.toStdString());
  form_->StoreFlags(folder);
  ctx_.SetUsersChanged();
  RefreshFolderList();
}

void TVFDlg::AdvGlowButton2Click() {
  if (!user_) return;
  const int pos = SelectedPosition(ui->VFGrid);
  if (pos < 0 || pos >= user_->VirtualFolders()->Count()) return;
  form_->LoadFolder(user_->VirtualFolders()->Items(pos));
  const int result = form_->exec();
  if (result == kModalAbort) {
    done(kModalAbort);
    return;
  }
  if (result != QDialog::Accepted) return;

  // An edit stores only the actual folder and the flags; the virtual name is not read back from
  // the form.
  const QString actual = form_->edActualDir()->text();
  if (TrimCtl(actual).isEmpty()) {
    ctx_.Messages().Warning(kBlank);
    return;
  }
  if (!CheckStorableText(ctx_.Messages(), QStringLiteral("Actual Dir"), actual)) return;
  // The item is fetched again by position after the form closes, then written.
  model::TSSHFolderCollectionItem& folder = user_->VirtualFolders()->Items(pos);
  folder.SetActualDir(actual.toStdString());
  form_->StoreFlags(folder);
  ctx_.SetUsersChanged();
  RefreshFolderList();
  // The edited row is selected again after the refresh.
  SelectRow(pos);
}

void TVFDlg::AdvGlowButton3Click() {
  if (!user_) return;
  if (ctx_.Messages().Confirm(
          QStringLiteral("Are you sure you want to delete all selected Virtual Folders?"))) {
    const int pos = SelectedPosition(ui->VFGrid);
    if (pos >= 0 && pos < user_->VirtualFolders()->Count()) {
      user_->VirtualFolders()->Delete(pos);
      // The local database now differs from the server's, like after an add or edit.
      ctx_.SetUsersChanged();
    }
  }
  // The list is refreshed even when the confirmation was declined.
  RefreshFolderList();
}

QTableView* TVFDlg::VFGrid() const {
  return ui->VFGrid;
}
TVFListModel* TVFDlg::Model() const {
  return model_;
}
TAEVFDlg* TVFDlg::FolderForm() const {
  return form_;
}

}  // namespace ward::console

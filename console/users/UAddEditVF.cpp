/*
 * Fills and reads the add/edit virtual-folder form. ClearAll or LoadFolder sets the controls
 * before the dialog is shown, and showEvent then focuses the first editable field. After OK, the
 * caller reads the two edits itself, while StoreFlags copies the nine permission boxes and the
 * visibility box into the folder. All nine boxes go through PermissionBoxes, which lists them in
 * the fixed order that PermissionBox indexes.
 */
#include "console/users/UAddEditVF.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include "console/ConsoleContext.h"
#include "console/users/DialogParts.h"
#include "model/UUserList.h"
#include "ui_UAddEditVF.h"

namespace ward::console {

TAEVFDlg::TAEVFDlg(ConsoleContext& ctx, QWidget* parent)
    : QDialog(parent), ctx_(ctx), ui(std::make_unique<Ui::TAEVFDlg>()) {
  ui->setupUi(this);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  connect(ui->btnOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(ui->AdvGlowButton1, &QPushButton::clicked, this, &TAEVFDlg::AdvGlowButton1Click);
  // The inverters flip each box of their row.
  connect(ui->AdvGlowButton2, &QPushButton::clicked, this, [this] { PermissionBoxes().InvertFiles(); });
  connect(ui->AdvGlowButton3, &QPushButton::clicked, this, [this] { PermissionBoxes().InvertFolders(); });
  // Caps each inverter's width at its own hint height plus 6 pixels, so the two buttons stay small
  // beside their rows.
  for (QPushButton* b : {ui->AdvGlowButton2, ui->AdvGlowButton3})
    b->setMaximumWidth(b->sizeHint().height() + 6);
  // Fixes the window at its layout's size hint, so it cannot be resized.
  layout()->setSizeConstraint(QLayout::SetFixedSize);
}

TAEVFDlg::~TAEVFDlg() = default;

void TAEVFDlg::ClearAll() {
  ui->edVirtualName->clear();
  ui->edActualDir->clear();
  ui->edVirtualName->setEnabled(true);
  for (int i = 0; i < 9; ++i) PermissionBox(i)->setChecked(false);
  ui->cbVisi->setChecked(false);
}

void TAEVFDlg::LoadFolder(const model::TSSHFolderCollectionItem& folder) {
  ui->edVirtualName->setText(QString::fromStdString(folder.VirtualDir()));
  // The name is shown but locked while editing a folder; ClearAll unlocks it again for the next
  // add.
  ui->edVirtualName->setEnabled(false);
  ui->edActualDir->setText(QString::fromStdString(folder.ActualDir()));
  PermissionBoxes().Load(*folder.Permissions());
  ui->cbVisi->setChecked(folder.Visible());
}

// Writes only the flags; the virtual name and the actual folder are left to the caller.
void TAEVFDlg::StoreFlags(model::TSSHFolderCollectionItem& folder) const {
  PermissionBoxes().Store(*folder.Permissions());
  folder.SetVisible(ui->cbVisi->isChecked());
}

void TAEVFDlg::AdvGlowButton1Click() {
  BrowseServerFolder(ctx_, *this, *ui->edActualDir);
}

void TAEVFDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  (ui->edVirtualName->isEnabled() ? ui->edVirtualName : ui->edActualDir)->setFocus();
}

QLineEdit* TAEVFDlg::edVirtualName() const {
  return ui->edVirtualName;
}
QLineEdit* TAEVFDlg::edActualDir() const {
  return ui->edActualDir;
}
QCheckBox* TAEVFDlg::cbVisi() const {
  return ui->cbVisi;
}
TPermissionBoxes TAEVFDlg::PermissionBoxes() const {
  return {{ui->cbPGet, ui->cbPPut, ui->cbPDel, ui->cbPMod, ui->cbPRen, ui->cbDList, ui->cbDMake, ui->cbDDEl,
           ui->cbDRen}};
}
// i must lie from 0 to 8, in the order PermissionBoxes lists the boxes.
QCheckBox* TAEVFDlg::PermissionBox(int i) const {
  return PermissionBoxes().boxes[static_cast<size_t>(i)];
}
QPushButton* TAEVFDlg::btnOK() const {
  return ui->btnOK;
}
QPushButton* TAEVFDlg::btnBrowse() const {
  return ui->AdvGlowButton1;
}
QPushButton* TAEVFDlg::btnFileInvert() const {
  return ui->AdvGlowButton2;
}
QPushButton* TAEVFDlg::btnDirInvert() const {
  return ui->AdvGlowButton3;
}

}  // namespace ward::console

#include "console/users/UAddEditVF.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include "console/ConsoleContext.h"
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
  connect(ui->AdvGlowButton2, &QPushButton::clicked, this, [this] {
    for (int i = 0; i < 5; ++i) PermissionBox(i)->toggle();
  });
  connect(ui->AdvGlowButton3, &QPushButton::clicked, this, [this] {
    for (int i = 5; i < 9; ++i) PermissionBox(i)->toggle();
  });
  for (QPushButton* b : {ui->AdvGlowButton2, ui->AdvGlowButton3})
    b->setMaximumWidth(b->sizeHint().height() + 6);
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
  ui->edVirtualName->setEnabled(false);
  ui->edActualDir->setText(QString::fromStdString(folder.ActualDir()));
  const model::TPermissions& p = *folder.Permissions();
  const bool flags[9] = {p.canGetFile(), p.canPutFile(), p.canDelFile(), p.canModFile(), p.canRenFile(),
                         p.canListDir(), p.canMakeDir(), p.canDelDir(),  p.canRenDir()};
  for (int i = 0; i < 9; ++i) PermissionBox(i)->setChecked(flags[i]);
  ui->cbVisi->setChecked(folder.Visible());
}

void TAEVFDlg::StoreFlags(model::TSSHFolderCollectionItem& folder) const {
  model::TPermissions& p = *folder.Permissions();
  p.SetcanGetFile(ui->cbPGet->isChecked());
  p.SetcanPutFile(ui->cbPPut->isChecked());
  p.SetcanDelFile(ui->cbPDel->isChecked());
  p.SetcanModFile(ui->cbPMod->isChecked());
  p.SetcanRenFile(ui->cbPRen->isChecked());
  p.SetcanListDir(ui->cbDList->isChecked());
  p.SetcanMakeDir(ui->cbDMake->isChecked());
  p.SetcanDelDir(ui->cbDDEl->isChecked());
  p.SetcanRenDir(ui->cbDRen->isChecked());
  folder.SetVisible(ui->cbVisi->isChecked());
}

void TAEVFDlg::AdvGlowButton1Click() {
  RemoteBrowseRequest request;
  request.CanSelectFolder = true;
  request.IncludeFiles = false;
  request.BasePath = QStringLiteral("%DRIVES%");
  request.FileFilt = QStringLiteral("*");
  QString chosen;
  switch (ctx_.BrowseRemote(request, chosen)) {
    case BrowseOutcome::Ok:
      ui->edActualDir->setText(chosen);
      break;
    case BrowseOutcome::Abort:
      done(kModalAbort);
      break;
    case BrowseOutcome::Cancel:
      break;
  }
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
QCheckBox* TAEVFDlg::PermissionBox(int i) const {
  QCheckBox* const boxes[9] = {ui->cbPGet,  ui->cbPPut,  ui->cbPDel, ui->cbPMod, ui->cbPRen,
                               ui->cbDList, ui->cbDMake, ui->cbDDEl, ui->cbDRen};
  return boxes[i];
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

/*
 * A confirmation dialog for replacing the server's host key: Generate stays disabled until the
 * "understood" box is ticked, and Execute builds a fresh dialog, runs it modally and hands back
 * the chosen key-size index.
 */
#include "console/settings/UNewKey.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QStyle>

#include "ui_UNewKey.h"

namespace ward::console {

TNewKeyDlg::TNewKeyDlg(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::TNewKeyDlg>()) {
  ui->setupUi(this);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  ui->imgWarning->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(48, 48));
  ui->cbKeySize->setCurrentIndex(1);
  // The toggled connection below reacts only to later changes of the box, so the starting state is
  // set here.
  ui->btnGenerate->setEnabled(false);
  // Generating is only possible while the administrator has confirmed the warning.
  connect(ui->cbUnderstood, &QCheckBox::toggled, ui->btnGenerate, &QPushButton::setEnabled);
  connect(ui->btnGenerate, &QPushButton::clicked, this, &QDialog::accept);
  connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  layout()->setSizeConstraint(QLayout::SetFixedSize);
}

TNewKeyDlg::~TNewKeyDlg() = default;

bool TNewKeyDlg::Execute(int& KeyIdx, QWidget* parent) {
  TNewKeyDlg dlg(parent);
  if (dlg.exec() != QDialog::Accepted) return false;
  // KeyIdx is left untouched when the dialog is cancelled or closed.
  KeyIdx = dlg.ui->cbKeySize->currentIndex();
  return true;
}

QComboBox* TNewKeyDlg::cbKeySize() const {
  return ui->cbKeySize;
}
QCheckBox* TNewKeyDlg::cbUnderstood() const {
  return ui->cbUnderstood;
}
QPushButton* TNewKeyDlg::btnGenerate() const {
  return ui->btnGenerate;
}

}  // namespace ward::console

/*
 * A dialog for one list entry: two radio buttons choose between a single address and a network
 * with its mask, enabling only the matching IPv4 fields, and EntryText joins what those fields
 * hold. Each showing resets it to single-address mode, clearing the network and mask fields while
 * the single-address field keeps its text.
 */
#include "console/settings/UAddEditNet.h"

#include <QPushButton>
#include <QRadioButton>

#include "console/settings/USettingsIPEdit.h"
#include "ui_UAddEditNet.h"

namespace ward::console {

TNetDlg::TNetDlg(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::TNetDlg>()) {
  ui->setupUi(this);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  connect(ui->rbSingle, &QRadioButton::clicked, this, &TNetDlg::rbSingleClick);
  connect(ui->rbNetwork, &QRadioButton::clicked, this, &TNetDlg::rbNetworkClick);
  connect(ui->btnOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  layout()->setSizeConstraint(QLayout::SetFixedSize);
}

TNetDlg::~TNetDlg() = default;

QString TNetDlg::EntryText() const {
  if (ui->rbSingle->isChecked()) return ui->edIP->AddressText();
  return ui->edNet->AddressText() + QLatin1Char('/') + ui->edMask->AddressText();
}

void TNetDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  ui->btnOk->setEnabled(true);
  ui->rbSingle->setChecked(true);
  // setChecked does not emit clicked, so the handler is called directly to set the fields' enabled
  // states and focus.
  rbSingleClick();
}

void TNetDlg::rbSingleClick() {
  ui->edNet->clear();
  ui->edMask->clear();
  ui->edNet->setEnabled(false);
  ui->edMask->setEnabled(false);
  ui->edIP->setEnabled(true);
  ui->edIP->setFocus();
}

void TNetDlg::rbNetworkClick() {
  ui->edIP->clear();
  ui->edIP->setEnabled(false);
  ui->edNet->setEnabled(true);
  ui->edMask->setEnabled(true);
  ui->edNet->setFocus();
}

QRadioButton* TNetDlg::rbSingle() const {
  return ui->rbSingle;
}
QRadioButton* TNetDlg::rbNetwork() const {
  return ui->rbNetwork;
}
TIPv4Edit* TNetDlg::edIP() const {
  return ui->edIP;
}
TIPv4Edit* TNetDlg::edNet() const {
  return ui->edNet;
}
TIPv4Edit* TNetDlg::edMask() const {
  return ui->edMask;
}
QPushButton* TNetDlg::btnOk() const {
  return ui->btnOk;
}

}  // namespace ward::console

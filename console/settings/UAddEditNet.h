#pragma once
// TNetDlg: asks for one address or a network with its mask. One instance lives for the whole console
// run and serves both the server-wide and the per-user address lists; the single-address field keeps
// what was typed last time.
#include <QDialog>
#include <memory>

namespace Ui {
class TNetDlg;
}
class QPushButton;
class QRadioButton;

namespace ward::console {

class TIPv4Edit;

class TNetDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TNetDlg(QWidget* parent = nullptr);
  ~TNetDlg() override;

  // The list entry the dialog stands for: the single address, or network "/" mask.
  QString EntryText() const;

  QRadioButton* rbSingle() const;
  QRadioButton* rbNetwork() const;
  TIPv4Edit* edIP() const;
  TIPv4Edit* edNet() const;
  TIPv4Edit* edMask() const;
  QPushButton* btnOk() const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void rbSingleClick();
  void rbNetworkClick();

  std::unique_ptr<Ui::TNetDlg> ui;
};

}  // namespace ward::console

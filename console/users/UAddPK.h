#pragma once
// TAddPKDlg, "Add Public Key": a description and a public key pasted as text, or a new RSA key pair
// generated on the spot whose private half goes to a file and whose public half lands in the text area.
// "Confirm" checks the key and appends it to the user; the dialog closes with Accepted only then.
#include <QDialog>
#include <memory>

class QComboBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace Ui {
class TAddPKDlg;
}
namespace ward::model {
class TSSHUserCollectionItem;
}

namespace ward::console {

class ConsoleContext;
class TQtCallWaiter;

class TAddPKDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TAddPKDlg(ConsoleContext& ctx, QWidget* parent = nullptr);
  ~TAddPKDlg() override;

  // Shows the dialog modally for user; Accepted when a key was added.
  int Execute(model::TSSHUserCollectionItem& user);
  // The user keys are added to (what Execute sets before showing the window).
  void SetUser(model::TSSHUserCollectionItem& user);

  // "Generate!" and "Confirm".
  void btnManKeysClick();
  void btnOKClick();

  QLabel* lblBanner() const;
  QLineEdit* edPKName() const;
  QPlainTextEdit* mmPK() const;
  QComboBox* cbBK() const;
  QLineEdit* edKPwd() const;
  QPushButton* btnGenerate() const;
  QPushButton* btnOK() const;
  // The save dialog of "Generate!", one for the dialog's lifetime.
  QFileDialog* SaveDlg() const;
  // True while a key pair is being generated.
  bool Generating() const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  ConsoleContext& ctx_;
  std::unique_ptr<Ui::TAddPKDlg> ui;
  QFileDialog* saveDlg_;
  std::unique_ptr<TQtCallWaiter> waiter_;
  model::TSSHUserCollectionItem* user_ = nullptr;
};

}  // namespace ward::console

#pragma once
// TNewKeyDlg: confirms that the server may replace its host key and asks for the key size. Created for
// each use by Execute.
#include <QDialog>
#include <memory>

namespace Ui {
class TNewKeyDlg;
}
class QCheckBox;
class QComboBox;
class QPushButton;

namespace ward::console {

class TNewKeyDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TNewKeyDlg(QWidget* parent = nullptr);
  ~TNewKeyDlg() override;

  // Shows the dialog modally. True when it closed with "Generate"; KeyIdx is then the chosen size:
  // 0, 1 or 2 for 1024, 2048 or 4096 bits.
  static bool Execute(int& KeyIdx, QWidget* parent = nullptr);

  QComboBox* cbKeySize() const;
  QCheckBox* cbUnderstood() const;
  QPushButton* btnGenerate() const;

 private:
  std::unique_ptr<Ui::TNewKeyDlg> ui;
};

}  // namespace ward::console

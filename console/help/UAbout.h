#pragma once
// TAboutDlg: the about box with the console's own version (RetVer).
#include <QDialog>
#include <memory>
#include <string>

namespace Ui {
class TAboutDlg;
}

namespace ward::console {

class TAboutDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TAboutDlg(QWidget* parent = nullptr);
  ~TAboutDlg() override;

  // The console's version, "%d.%d.%d.%d" of the version built into the program ("0.0.0.0" without
  // one); fixed for the program's life, and the same text the connect sequence compares.
  const std::string RetVer;

  QString VersionLabel() const;
  QString ProductText() const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  std::unique_ptr<Ui::TAboutDlg> ui_;
};

}  // namespace ward::console

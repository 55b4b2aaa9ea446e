#pragma once
// The upgrader's only window: asks once for the management password and upgrades the file.
#include "gui/Messages.h"
#include "gui/NoticeForm.h"
#include "migrate/Upgrader.h"

class QLabel;
class QLineEdit;

namespace ward::migrate {

enum class TStartResult {
  Nothing,  // no file, or already current: end without showing anything
  Failed,   // the file cannot be read: the error was shown, end
  Ask,      // show the window
};

// Loads the file and decides what the program does; shows the error of a broken file.
TStartResult StartUpgrade(TConfigUpgrader& upgrader, gui::IMessages& messages);

class TUpgradeForm : public gui::TNoticeForm {
  Q_OBJECT

 public:
  TUpgradeForm(TConfigUpgrader& upgrader, gui::IMessages& messages, QWidget* parent = nullptr);

  // True when the upgrade was tried and failed.
  bool Failed() const { return failed_; }

  QLabel* lbPassword;
  QLineEdit* edPassword;

 private slots:
  void btnUpgradeClick();

 private:
  TConfigUpgrader& upgrader_;
  gui::IMessages& messages_;
  bool failed_ = false;
};

}  // namespace ward::migrate

#pragma once
// TUserDlg ("Add/Edit User"): the one user dialog of the console, created once and reset before each
// use. Its controls map onto the fields of a user; the users page decides what a confirmation does
// (the password step and the store steps run on the page's command, after the dialog closed with OK).
//
// Results: QDialog::Accepted (confirmed and checked), QDialog::Rejected (closed by the administrator),
// kModalAbort (a nested browse or dialog lost the connection).
#include <QDialog>
#include <QString>
#include <functional>
#include <memory>

#include "console/ConsoleContext.h"
#include "console/users/DialogParts.h"

namespace Ui {
class TUserDlg;
}
class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QStyle;
class QTabWidget;
class QToolButton;

namespace ward::model {
class TSSHUserCollectionItem;
}  // namespace ward::model

namespace ward::console {

class TNetDlg;
class TScriptEditor;

class TUserDlg : public QDialog {
  Q_OBJECT
 public:
  // netDlg: the console's one address dialog; keyFileText: the main window's "Server Key-File" text,
  // next to which the per-user script picker starts.
  TUserDlg(ConsoleContext& ctx, TNetDlg& netDlg, std::function<QString()> keyFileText,
           QWidget* parent = nullptr);
  ~TUserDlg() override;

  // The user being added or edited (inside UCfg); the folder, key and script pages act on it directly.
  model::TSSHUserCollectionItem* UserPtr = nullptr;

  // The virtual-folder and public-key lists. Each returns its modal result; an empty hook leaves its
  // button disabled.
  std::function<int(model::TSSHUserCollectionItem&)> ManageFolders;
  std::function<int(model::TSSHUserCollectionItem&)> ManageKeys;

  // Every control to the new-user state.
  void ClearAll();
  // Every control from the user (editing an existing user).
  void LoadUser(const model::TSSHUserCollectionItem& user);
  // The Event Handling page shows UserPtr's scripts.
  void LoadScripts();

  // After OK: the typed password (if any) becomes the user's; a failed hash unticks password and
  // keyboard-interactive authentication.
  void PasswordStep(model::TSSHUserCollectionItem& user);
  // After OK and the password step: the controls to the user's fields.
  void StoreSteps(model::TSSHUserCollectionItem& user) const;

  // Handlers.
  void btnOKClick();
  void cbPassClick();
  void cbAutoDisableClick();
  void btnFilePermClick();
  void btnDirPermClick();
  void btnBrowseHomeClick();
  void btnVFClick();
  void btnManKeysClick();
  void AddAddress(QListWidget* list);
  static void DeleteSelected(QListWidget* list);

  // Controls, for the page and the tests.
  QTabWidget* pcUser() const;
  QLineEdit* edUsername() const;
  QComboBox* cbEnabled() const;
  QLineEdit* edHomeDir() const;
  QCheckBox* cbPGet() const;
  QCheckBox* cbPPut() const;
  QCheckBox* cbPDel() const;
  QCheckBox* cbPMod() const;
  QCheckBox* cbPRen() const;
  QCheckBox* cbDList() const;
  QCheckBox* cbDMake() const;
  QCheckBox* cbDDEl() const;
  QCheckBox* cbDRen() const;
  QToolButton* btnFilePerm() const;
  QToolButton* btnDirPerm() const;
  QLabel* vfNum() const;
  QLabel* pkNum() const;
  QPushButton* btnVF() const;
  QPushButton* btnManKeys() const;
  QPlainTextEdit* txDesc() const;
  QLineEdit* edPwd1() const;
  QLineEdit* edPwd2() const;
  QCheckBox* cbPass() const;
  QCheckBox* cbWinPasswd() const;
  QCheckBox* cbPK() const;
  QCheckBox* cbKI() const;
  QRadioButton* rbAny() const;
  QRadioButton* rbAll() const;
  QCheckBox* cbSSH() const;
  QCheckBox* cbSFTP() const;
  QCheckBox* cbFwd() const;
  QCheckBox* cbAutoDisable() const;
  QDateTimeEdit* dtDisableWhen() const;
  QListWidget* lbAllowIPs() const;
  QListWidget* lbAllowFwd() const;
  QCheckBox* cbStageGuard() const;
  QPushButton* AdvGlowButton1() const;  // home directory browse
  QPushButton* AdvGlowButton2() const;  // add to lbAllowFwd
  QPushButton* AdvGlowButton3() const;  // add to lbAllowIPs
  QPushButton* AdvGlowButton4() const;  // delete from lbAllowIPs
  QPushButton* AdvGlowButton5() const;  // delete from lbAllowFwd
  QPushButton* btnOK() const;
  QPushButton* btnCancel() const;
  TScriptEditor* frmScripts() const;

  static const QString kNoChange;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void RefreshHookButtons();
  TPermissionBoxes PermissionBoxes() const;
  // The description as loaded, kept when the memo was not touched (so line breaks stay as stored).
  std::string loadedDescription_;

  ConsoleContext& FCtx;
  TNetDlg& FNetDlg;
  std::unique_ptr<Ui::TUserDlg> ui;
  std::unique_ptr<QStyle> maskStyle_;
};

}  // namespace ward::console

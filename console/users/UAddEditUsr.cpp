/*
 * Edits one user account in a dialog. ClearAll gives the blank state of a new user, and LoadUser
 * fills the fields from an existing entry, putting kNoChange into both password fields. On OK,
 * btnOKClick checks the fields and stops at the first problem; it clears an untouched kNoChange
 * before accepting. PasswordStep and StoreSteps then copy the fields into a user entry. The
 * ManageFolders and ManageKeys hooks, the script editor and the home browse can each end the
 * dialog with kModalAbort.
 */
#include "console/users/UAddEditUsr.h"

#include <QDateTime>
#include <QKeyEvent>
#include <QProxyStyle>

#include "console/TextCheck.h"
#include "console/settings/UAddEditNet.h"
#include "console/settings/UScriptEditor.h"
#include "console/users/UserArt.h"
#include "console/users/UserTexts.h"
#include "gui/Accessibility.h"
#include "gui/Messages.h"
#include "model/UUserList.h"
#include "ui_UAddEditUsr.h"

namespace ward::console {
namespace {

const QString kBlankUsername = QStringLiteral("Sorry, the username cannot be blank.");
const QString kBlankHomeDir = QStringLiteral("Sorry, the home directory cannot be blank.");
const QString kPasswordsDiffer = QStringLiteral(
    "Passwords are not equal, please make sure to type the same password twice if you wish to change it.");
const QString kDisableInPast =
    QStringLiteral("The date for automatic disabling of a user account cannot be in the past.");
const QString kNameTaken = QStringLiteral("Sorry, a user with that name already exists.");

// The password fields show "#" for every typed character.
class TMaskStyle : public QProxyStyle {
 public:
  // Changes only the password character. The style is shared by both password fields.
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    if (hint == SH_LineEdit_PasswordCharacter) return u'#';
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }
};

}  // namespace

// When this placeholder is still in the fields on OK, they are emptied, so PasswordStep leaves the
// stored password unchanged.
const QString TUserDlg::kNoChange = QStringLiteral("[*no*change*]");

TUserDlg::TUserDlg(ConsoleContext& ctx, TNetDlg& netDlg, std::function<QString()> keyFileText,
                   QWidget* parent)
    : QDialog(parent),
      FCtx(ctx),
      FNetDlg(netDlg),
      ui(std::make_unique<Ui::TUserDlg>()),
      maskStyle_(std::make_unique<TMaskStyle>()) {
  ui->setupUi(this);
  gui::NameBuddiesByTheirLabels(this);  // the address lists are named after their labels
  ui->cbEnabled->addItem(UserArtIcon(TUserArt::Enabled), QStringLiteral("Enabled"));
  ui->cbEnabled->addItem(UserArtIcon(TUserArt::Disabled), QStringLiteral("Disabled"));
  ui->edPwd1->setStyle(maskStyle_.get());
  ui->edPwd2->setStyle(maskStyle_.get());
  // Per-user scope. The key file text function moves into the frame.
  ui->frmScripts->Setup(TScriptScope::PerUser, &FCtx, std::move(keyFileText));
  // A script browse that lost the connection ends the dialog; the abort travels outward.
  connect(ui->frmScripts, &TScriptEditor::BrowseAborted, this, [this] { done(kModalAbort); });

  connect(ui->btnOK, &QPushButton::clicked, this, &TUserDlg::btnOKClick);
  connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(ui->cbPass, &QCheckBox::toggled, this, &TUserDlg::cbPassClick);
  connect(ui->cbAutoDisable, &QCheckBox::toggled, this, &TUserDlg::cbAutoDisableClick);
  // The handler reads only cbAutoDisable, so ticking the guard box re-applies the date field's
  // state without changing it.
  connect(ui->cbStageGuard, &QCheckBox::toggled, this, &TUserDlg::cbAutoDisableClick);
  connect(ui->btnFilePerm, &QToolButton::clicked, this, &TUserDlg::btnFilePermClick);
  connect(ui->btnDirPerm, &QToolButton::clicked, this, &TUserDlg::btnDirPermClick);
  connect(ui->AdvGlowButton1, &QPushButton::clicked, this, &TUserDlg::btnBrowseHomeClick);
  connect(ui->AdvGlowButton3, &QPushButton::clicked, this, [this] { AddAddress(ui->lbAllowIPs); });
  connect(ui->AdvGlowButton2, &QPushButton::clicked, this, [this] { AddAddress(ui->lbAllowFwd); });
  connect(ui->AdvGlowButton4, &QPushButton::clicked, this, [this] { DeleteSelected(ui->lbAllowIPs); });
  connect(ui->AdvGlowButton5, &QPushButton::clicked, this, [this] { DeleteSelected(ui->lbAllowFwd); });
  connect(ui->btnVF, &QPushButton::clicked, this, &TUserDlg::btnVFClick);
  connect(ui->btnManKeys, &QPushButton::clicked, this, &TUserDlg::btnManKeysClick);
  // The filter lets the Delete key remove the selected addresses.
  ui->lbAllowIPs->installEventFilter(this);
  ui->lbAllowFwd->installEventFilter(this);
  ClearAll();
}

TUserDlg::~TUserDlg() {
  // The password fields must let go of the style before it is destroyed.
  ui->edPwd1->setStyle(nullptr);
  ui->edPwd2->setStyle(nullptr);
}

// A button is enabled only while its hook is set. Running this again on show picks up hooks
// assigned after construction.
void TUserDlg::RefreshHookButtons() {
  ui->btnVF->setEnabled(static_cast<bool>(ManageFolders));
  ui->btnManKeys->setEnabled(static_cast<bool>(ManageKeys));
}

void TUserDlg::ClearAll() {
  ui->edUsername->clear();
  ui->edHomeDir->clear();
  ui->txDesc->clear();
  loadedDescription_.clear();
  ui->edPwd1->clear();
  ui->edPwd2->clear();
  for (QCheckBox* box : {ui->cbPGet, ui->cbPPut, ui->cbPDel, ui->cbPMod, ui->cbPRen, ui->cbDList, ui->cbDMake,
                         ui->cbDDEl, ui->cbDRen, ui->cbPass, ui->cbPK, ui->cbKI, ui->cbWinPasswd, ui->cbSSH,
                         ui->cbSFTP, ui->cbFwd, ui->cbAutoDisable, ui->cbStageGuard})
    box->setChecked(false);
  // Disabled because cbPass has just been unticked; cbPassClick keeps the two in step.
  ui->cbWinPasswd->setEnabled(false);
  ui->rbAny->setChecked(true);
  ui->cbEnabled->setCurrentIndex(0);
  ui->vfNum->setText(CounterText(0, QStringLiteral("FOLDER")));
  ui->pkNum->setText(CounterText(0, QStringLiteral("KEY")));
  // Starts at now, but disabled until auto-disable is ticked.
  ui->dtDisableWhen->setDateTime(QDateTime::currentDateTime());
  ui->dtDisableWhen->setEnabled(false);
  ui->lbAllowIPs->clear();
  ui->lbAllowFwd->clear();
  RefreshHookButtons();
}

void TUserDlg::LoadUser(const model::TSSHUserCollectionItem& user) {
  ui->edUsername->setText(QString::fromStdString(user.Username()));
  // Any status other than asEnabled shows as Disabled (index 1).
  ui->cbEnabled->setCurrentIndex(user.AccountStatus() == model::asEnabled ? 0 : 1);
  ui->edHomeDir->setText(QString::fromStdString(user.HomeDir()));
  PermissionBoxes().Load(*user.Permissions());
  ui->vfNum->setText(CounterText(user.VirtualFolders()->Count(), QStringLiteral("FOLDER")));
  ui->pkNum->setText(CounterText(user.PubKeys()->Count(), QStringLiteral("KEY")));
  // The stored bytes are kept so StoreSteps can tell whether the memo was edited.
  loadedDescription_ = user.Description();
  QString desc = QString::fromStdString(user.Description());
  // The memo works with LF line breaks, so CR LF is turned into LF.
  desc.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  ui->txDesc->setPlainText(desc);
  ui->edPwd1->setText(kNoChange);
  ui->edPwd2->setText(kNoChange);
  ui->cbPass->setChecked((user.AuthTypes() & model::kAuthPassword) != 0);
  ui->cbPK->setChecked((user.AuthTypes() & model::kAuthPublicKey) != 0);
  ui->cbKI->setChecked((user.AuthTypes() & model::kAuthKeyboard) != 0);
  (user.AuthAll() ? ui->rbAll : ui->rbAny)->setChecked(true);
  ui->cbWinPasswd->setChecked(user.WinPasswd());
  // The same rule as cbPassClick: the Windows password box is usable only with password
  // authentication.
  ui->cbWinPasswd->setEnabled(ui->cbPass->isChecked());
  ui->cbSSH->setChecked(user.AllowSSH());
  ui->cbSFTP->setChecked(user.AllowSFTP());
  ui->cbFwd->setChecked(user.AllowForward());
  ui->cbAutoDisable->setChecked(user.AutoDisable());
  // The stored date is shown only when auto-disable is on; otherwise the field starts at now.
  ui->dtDisableWhen->setDateTime(user.AutoDisable() ? DaysToDateTime(user.AutoDisWhen())
                                                    : QDateTime::currentDateTime());
  ui->dtDisableWhen->setEnabled(user.AutoDisable());
  ui->cbStageGuard->setChecked(user.UseStageGuard());
  ui->lbAllowIPs->clear();
  ui->lbAllowIPs->addItems(DecodeAddressList(user.AllowedIPs()));
  ui->lbAllowFwd->clear();
  ui->lbAllowFwd->addItems(DecodeAddressList(user.AllowedFwd()));
}

void TUserDlg::LoadScripts() {
  // Hands the frame null when no user is set, then calls its change handler.
  ui->frmScripts->SetEventHandlers(UserPtr ? UserPtr->EventHandlers() : nullptr);
  ui->frmScripts->cbScriptsChange();
}

void TUserDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  RefreshHookButtons();
  // Each show starts on the General page. Focus goes to the username when it can be edited, else
  // to the home folder.
  ui->pcUser->setCurrentWidget(ui->pagUGeneral);
  (ui->edUsername->isEnabled() ? ui->edUsername : ui->edHomeDir)->setFocus();
}

void TUserDlg::btnOKClick() {
  gui::IMessages& messages = FCtx.Messages();
  const QString name = ui->edUsername->text();
  if (TrimBlanks(name).isEmpty()) {
    messages.Warning(kBlankUsername);
    return;
  }
  // Two accounts with one login name would leave one of them unusable.
  if (ui->edUsername->isEnabled()) {
    // found >= 0 means the name is in use. That is accepted only when the entry found is the one
    // being edited.
    const model::TSSHUserCollection& users = *FCtx.UCfg().Users();
    const int found = users.FindUser(name.toStdString());
    if (found >= 0 && &users.Items(found) != UserPtr) {
      messages.Warning(kNameTaken);
      return;
    }
  }
  if (TrimBlanks(ui->edHomeDir->text()).isEmpty()) {
    messages.Warning(kBlankHomeDir);
    return;
  }
  // Trimmed before comparing, so "abc " and "abc" count as the same password.
  if (TrimBlanks(ui->edPwd1->text()) != TrimBlanks(ui->edPwd2->text())) {
    messages.Warning(kPasswordsDiffer);
    return;
  }
  // The date must lie strictly in the future; now itself is refused.
  if (ui->cbAutoDisable->isChecked() && QDateTime::currentDateTime() >= ui->dtDisableWhen->dateTime()) {
    messages.Warning(kDisableInPast);
    return;
  }
  // CheckStorableText shows its own warning, so a failure just keeps the dialog open.
  if (!CheckStorableText(messages, QStringLiteral("Username"), name) ||
      !CheckStorableText(messages, QStringLiteral("Home Dir"), ui->edHomeDir->text()) ||
      !CheckStorableText(messages, QStringLiteral("Description"), ui->txDesc->toPlainText()))
    return;
  // The fields are equal by now, so testing the first is enough.
  if (TrimBlanks(ui->edPwd1->text()) == kNoChange) {
    ui->edPwd1->clear();
    ui->edPwd2->clear();
  }
  accept();
}

void TUserDlg::PasswordStep(model::TSSHUserCollectionItem& user) {
  // An empty field (a cleared kNoChange, or a new user given no password) sets nothing.
  const QString p = TrimBlanks(ui->edPwd1->text());
  if (p.isEmpty()) return;
  // When the password cannot be set, password and keyboard-interactive are unticked, so auth types
  // read from the boxes afterwards leave both out.
  if (!user.SetPassword(p.toStdString())) {
    ui->cbPass->setChecked(false);
    ui->cbKI->setChecked(false);
  }
}

void TUserDlg::StoreSteps(model::TSSHUserCollectionItem& user) const {
  user.SetUsername(ui->edUsername->text().toStdString());
  // An unchanged memo keeps the stored text byte for byte (its line breaks included).
  const QString desc = ui->txDesc->toPlainText();
  // The memo text is compared with the stored description after the same CR LF to LF change made
  // on load.
  const bool unchanged =
      desc ==
      QString::fromStdString(loadedDescription_).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  user.SetDescription(unchanged ? loadedDescription_ : desc.toStdString());
  user.SetHomeDir(ui->edHomeDir->text().toStdString());
  PermissionBoxes().Store(*user.Permissions());
  user.SetAllowSSH(ui->cbSSH->isChecked());
  user.SetAllowSFTP(ui->cbSFTP->isChecked());
  user.SetAllowForward(ui->cbFwd->isChecked());
  // Built from the three boxes. For example, password plus public key stores kAuthPassword +
  // kAuthPublicKey.
  int32_t auth = 0;
  if (ui->cbPass->isChecked()) auth += model::kAuthPassword;
  if (ui->cbPK->isChecked()) auth += model::kAuthPublicKey;
  if (ui->cbKI->isChecked()) auth += model::kAuthKeyboard;
  user.SetAuthTypes(auth);
  user.SetAuthAll(ui->rbAll->isChecked());
  // A tick in a disabled box (password authentication off) is stored as false.
  user.SetWinPasswd(ui->cbWinPasswd->isChecked() && ui->cbWinPasswd->isEnabled());
  user.SetAccountStatus(ui->cbEnabled->currentIndex() == 0 ? model::asEnabled : model::asDisabled);
  user.SetAutoDisable(ui->cbAutoDisable->isChecked());
  user.SetUseStageGuard(ui->cbStageGuard->isChecked());
  // The date is written only with auto-disable on; otherwise the stored date is left as it was.
  if (user.AutoDisable()) user.SetAutoDisWhen(DateTimeToDays(ui->dtDisableWhen->dateTime()));
  QStringList ips, fwd;
  // The addresses go in list order.
  for (int i = 0; i < ui->lbAllowIPs->count(); ++i) ips << ui->lbAllowIPs->item(i)->text();
  for (int i = 0; i < ui->lbAllowFwd->count(); ++i) fwd << ui->lbAllowFwd->item(i)->text();
  user.SetAllowedIPs(EncodeAddressList(ips));
  user.SetAllowedFwd(EncodeAddressList(fwd));
}

void TUserDlg::cbPassClick() {
  ui->cbWinPasswd->setEnabled(ui->cbPass->isChecked());
}

void TUserDlg::cbAutoDisableClick() {
  ui->dtDisableWhen->setEnabled(ui->cbAutoDisable->isChecked());
}

// Built fresh on each call in TPermissionBoxes order: five file boxes, then four folder boxes.
TPermissionBoxes TUserDlg::PermissionBoxes() const {
  return {{ui->cbPGet, ui->cbPPut, ui->cbPDel, ui->cbPMod, ui->cbPRen, ui->cbDList, ui->cbDMake, ui->cbDDEl,
           ui->cbDRen}};
}

void TUserDlg::btnFilePermClick() {
  PermissionBoxes().InvertFiles();
}

void TUserDlg::btnDirPermClick() {
  PermissionBoxes().InvertFolders();
}

void TUserDlg::btnBrowseHomeClick() {
  BrowseServerFolder(FCtx, *this, *ui->edHomeDir);
}

// The hook works on the user itself. The counter is then read back from it, unless the hook
// aborted, in which case this dialog ends with kModalAbort too.
void TUserDlg::btnVFClick() {
  if (!ManageFolders || !UserPtr) return;
  if (ManageFolders(*UserPtr) == kModalAbort) {
    done(kModalAbort);
    return;
  }
  ui->vfNum->setText(CounterText(UserPtr->VirtualFolders()->Count(), QStringLiteral("FOLDER")));
}

// Same flow as btnVFClick, for the public keys.
void TUserDlg::btnManKeysClick() {
  if (!ManageKeys || !UserPtr) return;
  if (ManageKeys(*UserPtr) == kModalAbort) {
    done(kModalAbort);
    return;
  }
  ui->pkNum->setText(CounterText(UserPtr->PubKeys()->Count(), QStringLiteral("KEY")));
}

void TUserDlg::AddAddress(QListWidget* list) {
  // The shared address dialog is reused. Only an accepted entry is added, and duplicates are not
  // checked.
  if (FNetDlg.exec() != QDialog::Accepted) return;
  list->addItem(FNetDlg.EntryText());
}

void TUserDlg::DeleteSelected(QListWidget* list) {
  // Backwards, so takeItem does not shift rows not yet visited. takeItem hands the item over,
  // hence the delete.
  for (int i = list->count() - 1; i >= 0; --i) {
    if (list->item(i)->isSelected()) delete list->takeItem(i);
  }
}

bool TUserDlg::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && (watched == ui->lbAllowIPs || watched == ui->lbAllowFwd)) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Only Delete with no modifier, keypad aside. For example, Shift+Delete passes on to the list.
    if (key->key() == Qt::Key_Delete && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
      DeleteSelected(static_cast<QListWidget*>(watched));
      // Returning true consumes the key.
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

// Accessors for the generated form's widgets, which are children of this dialog and live as long
// as it does.
QTabWidget* TUserDlg::pcUser() const {
  return ui->pcUser;
}
QLineEdit* TUserDlg::edUsername() const {
  return ui->edUsername;
}
QComboBox* TUserDlg::cbEnabled() const {
  return ui->cbEnabled;
}
QLineEdit* TUserDlg::edHomeDir() const {
  return ui->edHomeDir;
}
QCheckBox* TUserDlg::cbPGet() const {
  return ui->cbPGet;
}
QCheckBox* TUserDlg::cbPPut() const {
  return ui->cbPPut;
}
QCheckBox* TUserDlg::cbPDel() const {
  return ui->cbPDel;
}
QCheckBox* TUserDlg::cbPMod() const {
  return ui->cbPMod;
}
QCheckBox* TUserDlg::cbPRen() const {
  return ui->cbPRen;
}
QCheckBox* TUserDlg::cbDList() const {
  return ui->cbDList;
}
QCheckBox* TUserDlg::cbDMake() const {
  return ui->cbDMake;
}
QCheckBox* TUserDlg::cbDDEl() const {
  return ui->cbDDEl;
}
QCheckBox* TUserDlg::cbDRen() const {
  return ui->cbDRen;
}
QToolButton* TUserDlg::btnFilePerm() const {
  return ui->btnFilePerm;
}
QToolButton* TUserDlg::btnDirPerm() const {
  return ui->btnDirPerm;
}
QLabel* TUserDlg::vfNum() const {
  return ui->vfNum;
}
QLabel* TUserDlg::pkNum() const {
  return ui->pkNum;
}
QPushButton* TUserDlg::btnVF() const {
  return ui->btnVF;
}
QPushButton* TUserDlg::btnManKeys() const {
  return ui->btnManKeys;
}
QPlainTextEdit* TUserDlg::txDesc() const {
  return ui->txDesc;
}
QLineEdit* TUserDlg::edPwd1() const {
  return ui->edPwd1;
}
QLineEdit* TUserDlg::edPwd2() const {
  return ui->edPwd2;
}
QCheckBox* TUserDlg::cbPass() const {
  return ui->cbPass;
}
QCheckBox* TUserDlg::cbWinPasswd() const {
  return ui->cbWinPasswd;
}
QCheckBox* TUserDlg::cbPK() const {
  return ui->cbPK;
}
QCheckBox* TUserDlg::cbKI() const {
  return ui->cbKI;
}
QRadioButton* TUserDlg::rbAny() const {
  return ui->rbAny;
}
QRadioButton* TUserDlg::rbAll() const {
  return ui->rbAll;
}
QCheckBox* TUserDlg::cbSSH() const {
  return ui->cbSSH;
}
QCheckBox* TUserDlg::cbSFTP() const {
  return ui->cbSFTP;
}
QCheckBox* TUserDlg::cbFwd() const {
  return ui->cbFwd;
}
QCheckBox* TUserDlg::cbAutoDisable() const {
  return ui->cbAutoDisable;
}
QDateTimeEdit* TUserDlg::dtDisableWhen() const {
  return ui->dtDisableWhen;
}
QListWidget* TUserDlg::lbAllowIPs() const {
  return ui->lbAllowIPs;
}
QListWidget* TUserDlg::lbAllowFwd() const {
  return ui->lbAllowFwd;
}
QCheckBox* TUserDlg::cbStageGuard() const {
  return ui->cbStageGuard;
}
// The home-folder browse button. Buttons 3 and 2 add to the allowed and forwarding address lists,
// and buttons 4 and 5 delete from them.
QPushButton* TUserDlg::AdvGlowButton1() const {
  return ui->AdvGlowButton1;
}
QPushButton* TUserDlg::AdvGlowButton2() const {
  return ui->AdvGlowButton2;
}
QPushButton* TUserDlg::AdvGlowButton3() const {
  return ui->AdvGlowButton3;
}
QPushButton* TUserDlg::AdvGlowButton4() const {
  return ui->AdvGlowButton4;
}
QPushButton* TUserDlg::AdvGlowButton5() const {
  return ui->AdvGlowButton5;
}
QPushButton* TUserDlg::btnOK() const {
  return ui->btnOK;
}
QPushButton* TUserDlg::btnCancel() const {
  return ui->btnCancel;
}
// The per-user script frame set up in the constructor.
TScriptEditor* TUserDlg::frmScripts() const {
  return ui->frmScripts;
}

}  // namespace ward::console

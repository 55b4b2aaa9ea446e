/*
 * Binds the settings pages to the configuration held by the console context. FillSettingsPages
 * copies the configuration values into the controls; btnSaveOptClick copies the controls back,
 * uploads the whole document, reads it back and refills. The save button's enabled state is the
 * unsaved-changes flag: SetUnsaved raises it on control signals, list clicks and address edits,
 * and FFilling keeps the fill's own control changes from counting. Failed management calls end in
 * ShowDropped, except a failed key generation, which only shows its error text. eventFilter
 * watches the check lists and address lists, and also maps the Delete key to removing the selected
 * addresses.
 */
#include "console/settings/USettingsPages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProxyStyle>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <array>
#include <climits>
#include <exception>

#include "console/TextCheck.h"
#include "console/settings/UAddEditNet.h"
#include "console/settings/UNewKey.h"
#include "console/settings/UScriptEditor.h"
#include "console/settings/USettingsIPEdit.h"
#include "console/settings/USettingsLists.h"
#include "console/settings/USettingsPortSpin.h"
#include "gui/Accessibility.h"
#include "gui/Messages.h"
#include "mgmt/Helpers.h"
#include "mgmt/UMgmtFuncs.h"
#include "model/UConfig3.h"
#include "ui_USettingsPages.h"

namespace ward::console {

namespace {

// Shown by ShowDropped just before the context is told the connection is gone.
const QString kDropped = QStringLiteral(
    "An error occurred while communicating with the Wardmere server, connection has been dropped, please "
    "reconnect.");
// Shown when the two new-password fields differ; the save then stops before any value is copied.
const QString kPasswordsDiffer = QStringLiteral(
    "Passwords are not equal, please make sure to type the same password twice if you wish to change it.");

// Six page captions have to fit the pager at the window's smallest width: tabs with half the usual side
// padding, otherwise drawn as the application style draws them.
class TCompactTabStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;
  // Only the horizontal tab padding is halved, so a style value of 24 becomes 12; integer division
  // rounds an odd value down.
  int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
    const int value = QProxyStyle::pixelMetric(metric, option, widget);
    return metric == PM_TabBarTabHSpace ? value / 2 : value;
  }
};

// The configuration keeps 2147483647 for "no limit"; the pages show that as 0.
constexpr int32_t kUnlimited = INT32_MAX;

// Q and S convert between std::string and QString through UTF-8, as fromStdString and toStdString
// do.
QString Q(const std::string& s) {
  return QString::fromStdString(s);
}
std::string S(const QString& s) {
  return s.toStdString();
}

// Rows are indexed into checked by position, so checked must hold at least count() flags;
// ParseIndexList sized it from the same item table that filled the list.
void FillCheckList(QListWidget* list, const std::vector<bool>& checked) {
  for (int i = 0; i < list->count(); ++i) {
    list->item(i)->setCheckState(checked[static_cast<size_t>(i)] ? Qt::Checked : Qt::Unchecked);
  }
}

// Reverse of FillCheckList: in a list of four with rows 1 and 3 checked, the flags are
// false,true,false,true and BuildIndexList gives "1,3".
std::string CheckListText(const QListWidget* list) {
  std::vector<bool> checked(static_cast<size_t>(list->count()));
  for (int i = 0; i < list->count(); ++i)
    checked[static_cast<size_t>(i)] = list->item(i)->checkState() == Qt::Checked;
  return BuildIndexList(checked);
}

// Replaces, rather than appends to, the list's items with one item per entry of the comma text.
void FillAddressList(QListWidget* list, const std::string& commaText) {
  model::TStringList entries;
  entries.SetCommaText(commaText);
  list->clear();
  for (const std::string& e : entries.Lines()) list->addItem(Q(e));
}

// Inverse of FillAddressList: the items in their shown order, joined as a TStringList comma text.
std::string AddressListText(const QListWidget* list) {
  model::TStringList entries;
  for (int i = 0; i < list->count(); ++i) entries.Add(S(list->item(i)->text()));
  return entries.CommaText();
}

}  // namespace

TSettingsPages::TSettingsPages(ConsoleContext& ctx, QWidget* parent)
    : QWidget(parent), FCtx(ctx), ui(std::make_unique<Ui::TSettingsPages>()), FNetDlg(new TNetDlg(this)) {
  ui->setupUi(this);
  gui::NameBuddiesByTheirLabels(this);
  // Set on the pager's own tab bar only, so other tab bars keep the application style.
  auto* tabStyle = new TCompactTabStyle;
  tabStyle->setParent(ui->pgSettings->tabBar());  // owned by the tab bar, which alone uses it
  ui->pgSettings->tabBar()->setStyle(tabStyle);

  // The item order is the server's numbering of the algorithms.
  const std::array<std::pair<QListWidget*, std::span<const char* const>>, 4> checkLists = {{
      {ui->cblSFTPVer, SftpVersionItems()},
      {ui->cblAuth, AuthMethodItems()},
      {ui->cblMac, MacItems()},
      {ui->cblCrypto, CryptoItems()},
  }};
  // Items are appended in table order, so row i of a check list is entry i of its table;
  // FillCheckList and CheckListText rely on this.
  for (const auto& [list, items] : checkLists) {
    for (const char* text : items) {
      auto* item = new QListWidgetItem(QString::fromUtf8(text), list);  // owned by the list
      item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
      item->setCheckState(Qt::Unchecked);
    }
    // itemChanged also fires when FillSettingsPages sets check states; FFilling keeps that from
    // counting as an edit.
    connect(list, &QListWidget::itemChanged, this, [this] { SetUnsaved(); });
    // Mouse presses land on the viewport rather than the list itself, so the filter goes there.
    list->viewport()->installEventFilter(this);
    // Wide enough for the longest item, so that no list needs a horizontal scroll bar.
    list->setMinimumWidth(list->sizeHintForColumn(0) + 2 * list->frameWidth() +
                          list->verticalScrollBar()->sizeHint().width());
  }
  // The list itself receives the Delete key when focused, and its viewport receives the clicks, so
  // both are filtered.
  for (QListWidget* list : {ui->lbAllowedIPs, ui->lbAllowedFwd}) {
    list->installEventFilter(this);
    list->viewport()->installEventFilter(this);
  }

  // Masked fields show "#" for every typed character.
  for (QLineEdit* masked : {ui->edNewPass, ui->edNewPass2, ui->edSMTPPass}) {
    masked->setStyleSheet(QStringLiteral("lineedit-password-character: 35;"));
  }

  // Any change of a control means unsaved changes, including a path set by a browse button.
  for (QLineEdit* e : {static_cast<QLineEdit*>(ui->edBindIP), ui->edBanner, ui->edKeyFile, ui->edLogPath,
                       static_cast<QLineEdit*>(ui->edAdminIP), ui->edNewPass, ui->edNewPass2, ui->edSMTPHost,
                       ui->edSMTPSender, ui->edSMTPUser, ui->edSMTPPass}) {
    connect(e, &QLineEdit::textChanged, this, [this] { SetUnsaved(); });
  }
  for (QSpinBox* s :
       std::initializer_list<QSpinBox*>{ui->sePort, ui->seTimeout, ui->seMaxConn, ui->seMaxSubConn,
                                        ui->seMaxTries, ui->seTarpitDelay, ui->seAdminPort, ui->seSMTPPort}) {
    connect(s, &QSpinBox::valueChanged, this, [this] { SetUnsaved(); });
  }
  connect(ui->seConnDelay, &QDoubleSpinBox::valueChanged, this, [this] { SetUnsaved(); });
  connect(ui->cbLogDetail, &QComboBox::currentIndexChanged, this, [this] { SetUnsaved(); });
  for (QCheckBox* c : {ui->cbOverrideTimeout, ui->cbZCompress, ui->cbForceUTF8}) {
    connect(c, &QCheckBox::toggled, this, [this] { SetUnsaved(); });
  }

  connect(ui->btnSaveOpt, &QPushButton::clicked, this, &TSettingsPages::btnSaveOptClick);
  connect(ui->btnBrowseKey, &QPushButton::clicked, this, &TSettingsPages::btnBrowseKeyClick);
  connect(ui->btnBrowseLog, &QPushButton::clicked, this, &TSettingsPages::btnBrowseLogClick);
  connect(ui->btnNewKey, &QPushButton::clicked, this, &TSettingsPages::btnNewKeyClick);
  connect(ui->btnEmptyTarpit, &QPushButton::clicked, this, &TSettingsPages::btnEmptyTarpitClick);
  connect(ui->btnAddIP, &QPushButton::clicked, this, [this] { AddAddress(ui->lbAllowedIPs); });
  connect(ui->btnDelIP, &QPushButton::clicked, this, [this] { DeleteSelectedAddresses(ui->lbAllowedIPs); });
  connect(ui->btnAddFwd, &QPushButton::clicked, this, [this] { AddAddress(ui->lbAllowedFwd); });
  connect(ui->btnDelFwd, &QPushButton::clicked, this, [this] { DeleteSelectedAddresses(ui->lbAllowedFwd); });

  // The script pickers read the key file text through this callback, so they see what is typed
  // now, not what was last loaded.
  ui->frmScripts->Setup(TScriptScope::ServerWide, &FCtx, [this] { return KeyFileText(); });
  connect(ui->frmScripts, &TScriptEditor::ScriptListStored, this, [this] { SetUnsaved(); });
  // Treated like an aborted browse in BrowseInto: the connection is dropped.
  connect(ui->frmScripts, &TScriptEditor::BrowseAborted, this, [this] { FCtx.ConnectionDropped(); });

  // Starts with no unsaved changes; SetSaved emits only if the form created the button enabled.
  SetSaved();
}

TSettingsPages::~TSettingsPages() = default;

TScriptEditor& TSettingsPages::ScriptEditor() const {
  return *ui->frmScripts;
}

QString TSettingsPages::KeyFileText() const {
  return ui->edKeyFile->text();
}

// The button's enabled state is itself the unsaved-changes flag; no separate field is kept.
bool TSettingsPages::SaveSettingsEnabled() const {
  return ui->btnSaveOpt->isEnabled();
}

void TSettingsPages::ShowServerSettingsPage() {
  ui->pgSettings->setCurrentIndex(0);
}

// Emits only on the change from saved to unsaved, so a run of edits gives one signal.
void TSettingsPages::SetUnsaved() {
  if (FFilling || ui->btnSaveOpt->isEnabled()) return;
  ui->btnSaveOpt->setEnabled(true);
  emit SaveSettingsEnabledChanged(true);
}

// Emits only when the button was enabled, so the signal always reports a real change.
void TSettingsPages::SetSaved() {
  const bool was = ui->btnSaveOpt->isEnabled();
  ui->btnSaveOpt->setEnabled(false);
  if (was) emit SaveSettingsEnabledChanged(false);
}

void TSettingsPages::ShowDropped() {
  FCtx.Messages().Warning(kDropped);
  FCtx.ConnectionDropped();
}

// The four index lists are parsed first; a SettingsError thrown there reaches the caller before
// FFilling is set.
void TSettingsPages::FillSettingsPages() {
  model::TSSHDConfig& conf = FCtx.Conf();
  // Read the index lists before touching a control, so that a list holding nonsense leaves the pages
  // as they were instead of half filled.
  const std::vector<bool> sftp = ParseIndexList(conf.SFTPVerList(), SftpVersionItems().size());
  const std::vector<bool> auth = ParseIndexList(conf.AuthList(), AuthMethodItems().size());
  const std::vector<bool> macs = ParseIndexList(conf.MacList(), MacItems().size());
  const std::vector<bool> ciphers = ParseIndexList(conf.CryptoList(), CryptoItems().size());

  // Every setter below fires a change signal; while FFilling is set, SetUnsaved ignores them.
  FFilling = true;
  ui->edBindIP->SetAddressText(Q(conf.BindIP()));
  ui->sePort->setValue(conf.Port());
  ui->edBanner->setText(Q(conf.Banner()));
  ui->edKeyFile->setText(Q(conf.ServerKeyFile()));
  ui->edLogPath->setText(Q(conf.LogPath()));
  const int detail = static_cast<int>(conf.LogDetail());
  // The combo has three entries, so any detail outside 0 to 2 is shown as the first; a stored 5
  // shows as 0.
  ui->cbLogDetail->setCurrentIndex(detail >= 0 && detail <= 2 ? detail : 0);
  ui->seTimeout->setValue(conf.Timeout());
  ui->cbOverrideTimeout->setChecked(conf.OverrideTimeout());
  ui->cbZCompress->setChecked(conf.ZCompress());
  // The unlimited marker is shown as 0, while 50 stays 50.
  ui->seMaxConn->setValue(conf.MaxConn() == kUnlimited ? 0 : conf.MaxConn());
  ui->seMaxSubConn->setValue(conf.MaxSubConn() == kUnlimited ? 0 : conf.MaxSubConn());
  ui->seConnDelay->setValue(static_cast<double>(conf.ConnDelay()));
  ui->seMaxTries->setValue(conf.MaxTries());
  ui->seTarpitDelay->setValue(conf.TarpitDelay());

  FillAddressList(ui->lbAllowedIPs, conf.AllowedIPs());
  FillAddressList(ui->lbAllowedFwd, conf.AllowedFwd());

  ui->edAdminIP->SetAddressText(Q(conf.AdminIP()));
  // SetStoredValue keeps a port outside 0 to 65535 as it is, so a later save writes it back
  // unchanged unless the field is edited.
  ui->seAdminPort->SetStoredValue(conf.AdminPort());
  // Both new-password fields are always emptied; on save, an empty field leaves the stored
  // password hash alone.
  ui->edNewPass->clear();
  ui->edNewPass2->clear();

  FillCheckList(ui->cblSFTPVer, sftp);
  FillCheckList(ui->cblAuth, auth);
  FillCheckList(ui->cblMac, macs);
  FillCheckList(ui->cblCrypto, ciphers);
  ui->cbForceUTF8->setChecked(conf.ForceUTF8());

  ui->edSMTPHost->setText(Q(conf.SMTPHost()));
  ui->seSMTPPort->SetStoredValue(conf.SMTPPort());
  ui->edSMTPSender->setText(Q(conf.SMTPSender()));
  ui->edSMTPUser->setText(Q(conf.SMTPUser()));
  ui->edSMTPPass->setText(Q(conf.SMTPPass()));

  // The server-wide handlers are loaded first, then cbScriptsChange reloads the script list of the
  // selected event from them.
  ui->frmScripts->SetEventHandlers(conf.EventHandlers());
  ui->frmScripts->cbScriptsChange();
  // Cleared before SetSaved, so any later control change counts as an edit again.
  FFilling = false;

  SetSaved();
  FCtx.UpdateActions();
}

void TSettingsPages::btnSaveOptClick() {
  // The check comes before anything is copied, so a mismatch leaves both the configuration and the
  // typed text untouched.
  if (ui->edNewPass->text() != ui->edNewPass2->text()) {
    FCtx.Messages().Warning(kPasswordsDiffer);
    return;
  }
  // Every free text travels in the configuration document; one that no document can carry stops the
  // save before anything is copied, so the page keeps what was typed.
  const std::array<std::pair<const QLabel*, const QLineEdit*>, 7> texts = {{
      {ui->lblBanner, ui->edBanner},
      {ui->lblKeyFile, ui->edKeyFile},
      {ui->lblLogPath, ui->edLogPath},
      {ui->lblSMTPHost, ui->edSMTPHost},
      {ui->lblSMTPSender, ui->edSMTPSender},
      {ui->lblSMTPUser, ui->edSMTPUser},
      {ui->lblSMTPPass, ui->edSMTPPass},
  }};
  for (const auto& [label, edit] : texts) {
    // CheckStorableText gets the message sink and the label's shown caption; the first text it
    // rejects ends the save.
    if (!CheckStorableText(FCtx.Messages(), gui::ShownText(label->text()), edit->text())) return;
  }

  model::TSSHDConfig& conf = FCtx.Conf();
  conf.SetBanner(S(ui->edBanner->text()));
  conf.SetServerKeyFile(S(ui->edKeyFile->text()));
  conf.SetLogPath(S(ui->edLogPath->text()));
  // currentIndex is -1 when nothing is selected; the stored detail is then left as it was.
  if (ui->cbLogDetail->currentIndex() >= 0) {
    conf.SetLogDetail(static_cast<model::TLogDetail>(ui->cbLogDetail->currentIndex()));
  }
  conf.SetTimeout(ui->seTimeout->value());
  conf.SetBindIP(S(ui->edBindIP->AddressText()));
  conf.SetPort(ui->sePort->value());
  conf.SetZCompress(ui->cbZCompress->isChecked());
  conf.SetOverrideTimeout(ui->cbOverrideTimeout->isChecked());
  // Inverse of the fill: any spin value not above 0 is stored as kUnlimited, and 25 stays 25.
  conf.SetMaxConn(ui->seMaxConn->value() > 0 ? ui->seMaxConn->value() : kUnlimited);
  conf.SetMaxSubConn(ui->seMaxSubConn->value() > 0 ? ui->seMaxSubConn->value() : kUnlimited);
  conf.SetConnDelay(static_cast<float>(ui->seConnDelay->value()));
  conf.SetMaxTries(ui->seMaxTries->value());
  conf.SetTarpitDelay(ui->seTarpitDelay->value());
  conf.SetAllowedIPs(AddressListText(ui->lbAllowedIPs));
  conf.SetAllowedFwd(AddressListText(ui->lbAllowedFwd));
  conf.SetAdminIP(S(ui->edAdminIP->AddressText()));
  // While the port field is untouched, StoredValue returns the kept out-of-range port rather than
  // the clamped one.
  conf.SetAdminPort(ui->seAdminPort->StoredValue());
  // Only a typed password replaces the stored hash, computed by mgmt::MD5Hex from the new password
  // field.
  if (!ui->edNewPass->text().isEmpty()) conf.SetAdminPassHash(mgmt::MD5Hex(S(ui->edNewPass->text())));
  conf.SetSFTPVerList(CheckListText(ui->cblSFTPVer));
  conf.SetAuthList(CheckListText(ui->cblAuth));
  conf.SetMacList(CheckListText(ui->cblMac));
  conf.SetCryptoList(CheckListText(ui->cblCrypto));
  conf.SetForceUTF8(ui->cbForceUTF8->isChecked());
  conf.SetSMTPHost(S(ui->edSMTPHost->text()));
  conf.SetSMTPPort(ui->seSMTPPort->StoredValue());
  conf.SetSMTPSender(S(ui->edSMTPSender->text()));
  conf.SetSMTPUser(S(ui->edSMTPUser->text()));
  conf.SetSMTPPass(S(ui->edSMTPPass->text()));

  // Any throw below goes to ShowDropped; by then the local configuration already holds the edited
  // values.
  try {
    // The Boolean answer says nothing the console acts on; only a failed call counts.
    FCtx.Funx().SetConf(conf.AsXML());
    // Cleared as soon as the upload returns, before the read-back, so a failing read-back still
    // leaves the pages marked saved.
    SetSaved();
    const std::string stored = FCtx.Funx().GetConf();
    // Read the answer into a scratch object first: a document that does not read must not leave the
    // local configuration half overwritten.
    model::TSSHDConfig probe;
    probe.SetFromXML(stored);
    conf.SetFromXML(stored);
    // Refills from the server's answer, which may differ from what was sent; a SettingsError from
    // the fill is a std::exception and is caught below.
    FillSettingsPages();
  } catch (const std::exception&) {
    ShowDropped();
  }
}

// On Ok the edit's textChanged marks the pages unsaved; Abort drops the connection; Cancel changes
// nothing.
void TSettingsPages::BrowseInto(QLineEdit* edit, const RemoteBrowseRequest& request) {
  QString chosen;
  switch (FCtx.BrowseRemote(request, chosen)) {
    case BrowseOutcome::Ok:
      edit->setText(chosen);
      break;
    case BrowseOutcome::Abort:
      FCtx.ConnectionDropped();
      break;
    case BrowseOutcome::Cancel:
      break;
  }
}

void TSettingsPages::btnBrowseKeyClick() {
  RemoteBrowseRequest request;
  request.CanSelectFolder = false;
  request.IncludeFiles = true;
  // The browser starts in the key file's folder, so "C:\keys\host.key" gives "C:\keys\".
  request.BasePath = Q(ServerFolderPart(S(ui->edKeyFile->text())));
  request.FileFilt = QStringLiteral("*");
  BrowseInto(ui->edKeyFile, request);
}

void TSettingsPages::btnBrowseLogClick() {
  RemoteBrowseRequest request;
  request.CanSelectFolder = true;
  request.IncludeFiles = false;
  // Only folders can be chosen here, so the log path is passed as typed.
  request.BasePath = ui->edLogPath->text();
  request.FileFilt = QStringLiteral("*");
  BrowseInto(ui->edLogPath, request);
}

// The dialog starts with keyIdx at 1, and the value it leaves there is sent to the server.
void TSettingsPages::btnNewKeyClick() {
  int keyIdx = 1;
  if (!TNewKeyDlg::Execute(keyIdx, this)) return;
  int32_t answer = 0;
  try {
    answer = FCtx.Funx().NewSrvKey(keyIdx);
  } catch (const std::exception& e) {
    // The server may simply have failed this one request: show its text and stay connected.
    FCtx.Messages().Error(QString::fromStdString(e.what()));
    return;
  }
  // 0 reports success and names the backup as the key file text plus ".bak", so "host.key" gives
  // "host.key.bak"; 1 reports failure; any other answer shows nothing.
  if (answer == 0) {
    FCtx.Messages().Information(
        QStringLiteral(
            "The new Server Key was generated and applied successfully. Old key file has been backed "
            "up as ") +
        ui->edKeyFile->text() + QStringLiteral(".bak"));
  } else if (answer == 1) {
    FCtx.Messages().Error(QStringLiteral("Wardmere was unable to generate a new Server Key."));
  }
}

// A failed call drops the connection; success is confirmed only after the call returns.
void TSettingsPages::btnEmptyTarpitClick() {
  try {
    FCtx.Funx().EmptyTarpit();
  } catch (const std::exception&) {
    ShowDropped();
    return;
  }
  FCtx.Messages().Information(QStringLiteral("Tarpit was successfully emptied."));
}

// A rejected dialog adds nothing and marks nothing; an accepted entry is appended at the end of
// the list.
void TSettingsPages::AddAddress(QListWidget* list) {
  if (FNetDlg->exec() != QDialog::Accepted) return;
  list->addItem(FNetDlg->EntryText());
  SetUnsaved();
}

// Walks from the end so that takeItem does not shift rows not yet visited; takeItem hands back the
// item, hence the delete.
void TSettingsPages::DeleteSelectedAddresses(QListWidget* list) {
  bool any = false;
  for (int i = list->count() - 1; i >= 0; --i) {
    if (list->item(i)->isSelected()) {
      delete list->takeItem(i);
      any = true;
    }
  }
  if (any) SetUnsaved();
}

// Installed on the four check-list viewports and on both address lists and their viewports.
bool TSettingsPages::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress) {
    // A click inside an address list or a check list counts as a change, whether or not it changes
    // anything.
    SetUnsaved();
  } else if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // KeypadModifier is masked off so that the keypad Delete counts too; any other modifier, such
    // as Shift with Delete, does not.
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    if (key->key() == Qt::Key_Delete && mods == Qt::NoModifier) {
      // Only the focused address list itself receives the key press; the event is consumed after
      // deleting, so the list never sees it.
      if (watched == ui->lbAllowedIPs) {
        DeleteSelectedAddresses(ui->lbAllowedIPs);
        return true;
      }
      if (watched == ui->lbAllowedFwd) {
        DeleteSelectedAddresses(ui->lbAllowedFwd);
        return true;
      }
    }
  }
  // Everything else, clicks included, continues to normal handling.
  return QWidget::eventFilter(watched, event);
}

}  // namespace ward::console

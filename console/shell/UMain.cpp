/*
 * The console's main window: it builds the ribbon, status bar and notebook pages, and runs the
 * session with the management server through fModule and fFunx, whose calls wait through fWaiter.
 * Connecting logs in, then fetches configuration, users and version into fConf, fUCfg and
 * CurSrvVer before the pages are filled. Any call that throws sends the window back to the
 * disconnected look through ShowDisconnectedState, which every disconnect path ends in. The
 * enabled and checked states of the actions are derived in one place, UpdateActions, from
 * fConnected, the notebook page, the user selection and fUsersChg. The window's placement and the
 * log refresh interval are kept in QSettings between runs.
 */
#include "console/shell/UMain.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QLabel>
#include <QSettings>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <csignal>
#include <exception>

#include "console/browser/URemBrowser.h"
#include "console/help/UAbout.h"
#include "console/help/UHelpWindow.h"
#include "console/help/UNewVersion.h"
#include "console/help/UpdateService.h"
#include "console/log/ULogPage.h"
#include "console/settings/USettingsPages.h"
#include "console/shell/Ribbon.h"
#include "console/shell/uAdminConnect.h"
#include "console/users/UUsersPage.h"
#include "mgmt/Helpers.h"
#include "platform/AppData.h"
#include "platform/CodePage.h"
#include "ui_UMain.h"

namespace ward::console {
namespace {

// kCannotConnect covers a login that threw or any later fetch that threw; kAuthFailed covers a
// login the server answered with false.
const QString kCannotConnect = QStringLiteral("Cannot connect to specified server.");
const QString kAuthFailed = QStringLiteral("Authentication unsuccessful, disconnected");
const QString kVersionMismatch = QStringLiteral(
    "The version of the Wardmere server you're connected to doesn't match the version of this Management "
    "Console. It is strongly recommended to use matching versions in order to avoid data loss.");
const QString kLogoutFailed = QStringLiteral("Error while logging out from server.");
const QString kUnsavedQuestion = QStringLiteral(
    "You have changed the server configuration but you have not saved it, do you want to save before "
    "closing connection?");
// The status text whenever no server is connected, set at start and by ShowDisconnectedState.
const QString kReady = QStringLiteral("Ready...");

// Trimming as the console checks texts: blanks and control characters at both ends.
bool BlankText(const std::string& s) {
  // Bytes are compared unsigned, so bytes of 0x80 and above count as text. "" and "\t \r" give
  // true; " a" gives false.
  for (unsigned char c : s) {
    if (c > ' ') return false;
  }
  return true;
}

// The object name lets the action be found by name among the window's children.
QAction* MakeAction(QObject* owner, const char* name, const QString& caption, QIcon icon = QIcon()) {
  auto* a = new QAction(icon, caption, owner);  // owned by the window
  a->setObjectName(QString::fromLatin1(name));
  return a;
}

}  // namespace

// Shown when a call to the server throws, just before the session is dropped.
const QString TMainForm::kDroppedMessage = QStringLiteral(
    "An error occurred while communicating with the Wardmere server, connection has been dropped, please "
    "reconnect.");
// Shown when SetUsers answers false; fUsersChg then stays set, so Save Users stays enabled.
const QString TMainForm::kUsersRefusedMessage = QStringLiteral(
    "The server did not accept the changed users. The changes are kept in the console until the next "
    "successful save.");

TMainForm::TMainForm(gui::IMessages* messages, QWidget* parent)
    : QMainWindow(parent), ui_(std::make_unique<Ui::TMainForm>()) {
  // A server that goes away while a request is being written must end that call as failed, not end the
  // console: a broken pipe is reported by the write instead of a signal.
  std::signal(SIGPIPE, SIG_IGN);
  // With no messages given, message boxes owned by this window are used; fMessages is never null
  // after this.
  if (!messages) {
    ownMessages_ = std::make_unique<gui::TMessageBoxes>(this);
    messages = ownMessages_.get();
  }
  fMessages = messages;
  ConfPath = platform::CommonAppDataDir();
  fModule = std::make_unique<mgmt::ClientModule>(mgmt::TransportSettings::ForConsole());
  fFunx = std::make_unique<mgmt::TSSHDMgmtFunx>(fModule.get(), &fWaiter);
  fConf = std::make_unique<model::TSSHDConfig>();
  fUCfg = std::make_unique<model::TSSHUserCfg>();

  // BuildRibbon must run before the log page is built below, because it creates seLTV and
  // lbLogStatus_, which the page setup uses.
  ui_->setupUi(this);
  setMinimumSize(740, 590);
  BuildRibbon();
  BuildStatusBar();

  settingsPages_ = new TSettingsPages(*this, ui_->pgSettings);
  ui_->laySettings->addWidget(settingsPages_);
  // Emissions before usersPage_ exists are harmless: UpdateActions checks usersPage_ for null.
  connect(settingsPages_, &TSettingsPages::SaveSettingsEnabledChanged, this, [this] { UpdateActions(); });
  remBrowser_ = std::make_unique<TRemBrowseDlg>(*fFunx, *fMessages, this);
  aboutDlg_ = std::make_unique<TAboutDlg>(this);
  OpenUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };

  // The predicate lets the log page refresh only while connected with the notebook shown on the
  // log page.
  logPage_ = new TLogPage(
      *this, [this] { return fConnected && NotebookVisible() && NotebookPage() == kPageLog; }, ui_->pgLog);
  ui_->layLog->addWidget(logPage_);
  logPage_->SetRefreshSecs(seLTV->value());
  // Connected before RestorePlacement, so the restored interval also reaches the log page through
  // this signal.
  connect(seLTV, &QSpinBox::valueChanged, logPage_, &TLogPage::SetRefreshSecs);
  connect(logPage_, &TLogPage::RefreshLabelChanged, lbLogStatus_, &QLabel::setText);
  connect(actSaveLog, &QAction::triggered, logPage_, &TLogPage::actSaveLogExecute);
  connect(actContents, &QAction::triggered, this, &TMainForm::actContentsExecute);
  connect(actAbout, &QAction::triggered, aboutDlg_.get(), &QDialog::exec);
  connect(actCheckUpdates, &QAction::triggered, this, &TMainForm::actCheckUpdatesExecute);

  usersPage_ = new TUsersPage(
      *this, settingsPages_->NetDlg(), [this] { return settingsPages_->KeyFileText(); }, ui_->pgUsers);
  ui_->layUsers->addWidget(usersPage_);
  connect(usersPage_, &TUsersPage::SelectionChanged, this, [this] { UpdateActions(); });
  connect(usersPage_, &TUsersPage::SaveUsersRequested, this, [this] {
    UpdateActions();  // actSaveUsers runs only when fUsersChg enables it
    actSaveUsers->trigger();
  });

  // At creation: only tab "Main", no notebook, no "Check for Updates".
  ribbon_->SetTabVisible(kTabUsers, false);
  ribbon_->SetTabVisible(kTabMonitoring, false);
  ui_->notebook->hide();
  btnCheckUpdates->hide();
  // The page is chosen while the notebook is hidden, so the first connect shows Configuration.
  ui_->notebook->setCurrentIndex(kPageSettings);
  // RestorePlacement can change seLTV, which needs the connection above.
  RestorePlacement();
  UpdateActions();
}

TMainForm::~TMainForm() = default;

void TMainForm::BuildRibbon() {
  actConnect = MakeAction(this, "actConnect", QStringLiteral("Connect"), ArtIcon(TArt::Connect));
  actDisconnect = MakeAction(this, "actDisconnect", QStringLiteral("Disconnect"), ArtIcon(TArt::Disconnect));
  actExit = MakeAction(this, "actExit", QStringLiteral("Close and Exit"), ArtIcon(TArt::Exit));
  actConfiguration = MakeAction(this, "actConfiguration", QStringLiteral("Configuration"));
  actUsers = MakeAction(this, "actUsers", QStringLiteral("Users"));
  actRTLog = MakeAction(this, "actRTLog", QStringLiteral("Realtime Log"));
  pageActions_ = new QActionGroup(this);
  // The group is exclusive, so only one of the three page actions is checked at a time.
  for (QAction* a : {actConfiguration, actUsers, actRTLog}) {
    a->setCheckable(true);
    pageActions_->addAction(a);
  }
  actContents = MakeAction(this, "actContents", QStringLiteral("Contents"), ArtIcon(TArt::Contents));
  actContents->setShortcut(QKeySequence::HelpContents);
  // With an application context and the action added to the window, the help shortcut works
  // wherever focus is.
  actContents->setShortcutContext(Qt::ApplicationShortcut);
  addAction(actContents);
  actAbout = MakeAction(this, "actAbout", QStringLiteral("About"), ArtIcon(TArt::About));
  actCheckUpdates =
      MakeAction(this, "actCheckUpdates", QStringLiteral("Check for Updates"), ArtIcon(TArt::CheckUpdates));
  actAddUser = MakeAction(this, "actAddUser", QStringLiteral("Add"), ArtIcon(TArt::UserAdd));
  actEditUser = MakeAction(this, "actEditUser", QStringLiteral("Edit"), ArtIcon(TArt::UserEdit));
  actDelUser = MakeAction(this, "actDelUser", QStringLiteral("Delete"), ArtIcon(TArt::UserDelete));
  actSaveLog = MakeAction(this, "actSaveLog", QStringLiteral("Save As..."), ArtIcon(TArt::SaveAs));
  actSaveUsers = MakeAction(this, "actSaveUsers", QStringLiteral("Save Users"));
  // These depend on a selected user or unsaved user changes; UpdateActions enables them later.
  for (QAction* a : {actEditUser, actDelUser, actSaveUsers}) a->setEnabled(false);

  connect(actConnect, &QAction::triggered, this, &TMainForm::actConnectExecute);
  connect(actDisconnect, &QAction::triggered, this, &TMainForm::Disconnect);
  connect(actExit, &QAction::triggered, this, &QWidget::close);
  connect(actConfiguration, &QAction::triggered, this, [this] { ShowPage(kPageSettings); });
  connect(actUsers, &QAction::triggered, this, [this] { ShowPage(kPageUsers); });
  connect(actRTLog, &QAction::triggered, this, [this] { ShowPage(kPageLog); });
  connect(actAddUser, &QAction::triggered, this, [this] { usersPage_->actAddUserExecute(); });
  connect(actEditUser, &QAction::triggered, this, [this] { usersPage_->actEditUserExecute(); });
  connect(actDelUser, &QAction::triggered, this, [this] { usersPage_->actDelUserExecute(); });
  connect(actSaveUsers, &QAction::triggered, this, &TMainForm::actSaveUsersExecute);

  ribbon_ = new TRibbon(this);
  setMenuWidget(ribbon_);
  // Tabs get indices 0, 1 and 2 in this order, which is what the kTab constants used elsewhere
  // rely on.
  const int tabMain = ribbon_->AddTab(QStringLiteral("&Main"));
  const int tabUsers = ribbon_->AddTab(QStringLiteral("&Users"));
  const int tabMonitoring = ribbon_->AddTab(QStringLiteral("M&onitoring"));
  TRibbonGroup* gConnection = ribbon_->AddGroup(tabMain, QStringLiteral("Connection"));
  gConnection->AddLargeButton(actConnect);
  gConnection->AddLargeButton(actDisconnect);
  TRibbonGroup* gHelp = ribbon_->AddGroup(tabMain, QStringLiteral("Help"));
  gHelp->AddLargeButton(actContents);
  gHelp->AddLargeButton(actAbout);
  // Kept so the button can be hidden while disconnected and shown on connect.
  btnCheckUpdates = gHelp->AddLargeButton(actCheckUpdates);
  TRibbonGroup* gUsers = ribbon_->AddGroup(tabUsers, QStringLiteral("Users"));
  gUsers->AddLargeButton(actAddUser);
  gUsers->AddLargeButton(actEditUser);
  gUsers->AddLargeButton(actDelUser);
  TRibbonGroup* gLog = ribbon_->AddGroup(tabMonitoring, QStringLiteral("Realtime Log"));
  gLog->AddLargeButton(actSaveLog);
  auto* refresh = new QWidget();
  auto* lbRefresh = new QLabel(QStringLiteral("Refresh (secs):"), refresh);
  seLTV = new QSpinBox(refresh);
  seLTV->setObjectName(QStringLiteral("seLTV"));
  // The interval runs 1 to 99 seconds and starts at 1 until RestorePlacement applies a stored
  // value.
  seLTV->setRange(1, 99);
  seLTV->setValue(1);
  lbRefresh->setBuddy(seLTV);
  // The ribbon row is short: the spin keeps the height it needs to show its value.
  seLTV->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  seLTV->setMinimumHeight(seLTV->sizeHint().height());
  lbLogStatus_ = new QLabel(refresh);
  lbLogStatus_->setObjectName(QStringLiteral("lbLogStatus"));
  // Sized for the refreshing text, so the group does not change width when the label text changes.
  lbLogStatus_->setMinimumWidth(lbLogStatus_->fontMetrics().horizontalAdvance(TLogPage::kRefreshing));
  auto* refreshLay = new QVBoxLayout(refresh);
  refreshLay->setContentsMargins(2, 0, 2, 0);
  refreshLay->setSpacing(1);
  refreshLay->addStretch(1);
  refreshLay->addWidget(lbRefresh);
  refreshLay->addWidget(seLTV);
  refreshLay->addWidget(lbLogStatus_);
  refreshLay->addStretch(1);
  gLog->AddWidget(refresh);

  TAppMenu* menu = ribbon_->ApplicationMenu();
  menu->AddAction(actConnect);
  menu->AddAction(actDisconnect);
  menu->AddSeparator();
  menu->AddAction(actExit);
  menu->SetPaneTitle(QStringLiteral("Recent Wardmere Servers"));
  // The recent-server list is reloaded from its store each time the menu opens.
  connect(menu, &TAppMenu::AboutToShow, this, &TMainForm::RefillRecentPane);
  connect(menu, &TAppMenu::PaneItemChosen, this, &TMainForm::RecentServerChosen);
  connect(ribbon_, &TRibbon::CurrentTabChanged, this, &TMainForm::RibbonTabChanged);
}

void TMainForm::BuildStatusBar() {
  stIndicator_ = new QLabel(this);
  stIndicator_->setObjectName(QStringLiteral("stIndicator"));
  // A fixed width keeps the status text from moving when the 16-pixel indicator changes or is
  // empty.
  stIndicator_->setFixedWidth(28);
  stIndicator_->setAlignment(Qt::AlignCenter);
  stText_ = new QLabel(kReady, this);
  stText_->setObjectName(QStringLiteral("stText"));
  stText_->setTextFormat(Qt::PlainText);  // it shows the server's version text as sent
  ui_->StatusBar->addWidget(stIndicator_);
  ui_->StatusBar->addWidget(stText_, 1);
  SetIndicator(TIndicator::Off);
}

void TMainForm::SetIndicator(TIndicator state) {
  // Stored separately so Indicator() can report the state without reading the pixmap.
  indicator_ = state;
  stIndicator_->setPixmap(IndicatorPixmap(state, 16));
}

QString TMainForm::StatusText() const {
  return stText_->text();
}
bool TMainForm::NotebookVisible() const {
  return !ui_->notebook->isHidden();
}
int TMainForm::NotebookPage() const {
  return ui_->notebook->currentIndex();
}

bool TMainForm::SaveSettingsEnabled() const {
  return settingsPages_ && settingsPages_->SaveSettingsEnabled();
}

// The single place where action states are derived; it runs before usersPage_ exists and then
// treats no user as selected.
void TMainForm::UpdateActions() {
  actConnect->setEnabled(!fConnected);
  actDisconnect->setEnabled(fConnected);
  const int page = ui_->notebook->currentIndex();
  actConfiguration->setChecked(page == kPageSettings);
  actUsers->setChecked(page == kPageUsers);
  actRTLog->setChecked(page == kPageLog);
  const bool userSelected = usersPage_ && usersPage_->HasSelectedRow();
  actEditUser->setEnabled(userSelected);
  actDelUser->setEnabled(userSelected);
  actSaveUsers->setEnabled(fUsersChg);
}

// SetUsers sends the whole user database as XML and answers whether the server accepted it.
void TMainForm::actSaveUsersExecute() {
  bool accepted = false;
  try {
    accepted = fFunx->SetUsers(fUCfg->AsXML());
  } catch (const std::exception&) {
    fMessages->Warning(kDroppedMessage);
    // ConnectionDropped ends in UpdateActions through ShowDisconnectedState, so returning here
    // skips nothing.
    ConnectionDropped();
    return;
  }
  if (accepted) {
    fUsersChg = false;
  } else {
    // The grid shows the edit; the administrator must know the server still holds the old users.
    fMessages->Warning(kUsersRefusedMessage);
  }
  UpdateActions();
}

void TMainForm::ShowPage(int page) {
  // Reselecting the log page returns early so PageShown is not repeated. The index and
  // UpdateActions come before PageShown so the refresh predicate already sees the log page as
  // current.
  if (page == kPageLog) {
    if (ui_->notebook->currentIndex() == kPageLog) return;
    ui_->notebook->setCurrentIndex(page);
    UpdateActions();
    logPage_->PageShown();
    return;
  }
  // PageLeft is called for any other page, whether or not the log page was the current one.
  logPage_->PageLeft();
  ui_->notebook->setCurrentIndex(page);
  UpdateActions();
}

void TMainForm::actContentsExecute() {
  // The help window is created on first use and reused afterwards.
  if (!helpWindow_) helpWindow_ = std::make_unique<THelpWindow>();
  helpWindow_->ShowContents();
}

void TMainForm::actCheckUpdatesExecute() {
  // The lambda captures this local client by reference, so it is valid only while CheckForUpdates
  // runs.
  TUpdateClient client(TUpdateServiceSettings::FromSettings(), &fWaiter);
  CheckForUpdates([&client] { return client.GetLatestVer(); }, CurSrvVer, *fMessages,
                  QUrl(QString::fromStdString(DownloadPageSetting())), OpenUrl, this);
}

void TMainForm::RibbonTabChanged(int tab) {
  // While disconnected the pages are hidden and tab changes do nothing. Connected, tab 1 opens
  // Users, tab 2 the log, and any other tab opens Configuration; triggering the action also
  // updates its checked state.
  if (!fConnected) return;
  switch (tab) {
    case kTabUsers:
      actUsers->trigger();
      break;
    case kTabMonitoring:
      actRTLog->trigger();
      break;
    default:
      actConfiguration->trigger();
      break;
  }
}

void TMainForm::actConnectExecute() {
  std::string server, port;
  QString password;
  // Nothing happens when the dialog is cancelled.
  if (TConnectDlg::Execute(*fMessages, this, server, port, password)) ConnectToServer(password, port, server);
}

void TMainForm::RefillRecentPane() {
  // A store that could not be read gives an empty pane instead of the previous list.
  const std::optional<QStringList> recent = TRecentServerStore::Instance().Load(fMessages);
  ribbon_->ApplicationMenu()->SetPaneItems(recent ? *recent : QStringList());
}

void TMainForm::RecentServerChosen(const QString& text) {
  std::string server, port;
  QString password;
  if (TConnectDlg::ExecuteRecent(*fMessages, this, text, server, port, password))
    ConnectToServer(password, port, server);
}

void TMainForm::ConnectToServer(const QString& Password, const std::string& Port, const std::string& Host) {
  // A new server starts on a new connection; the previous server gets no logout.
  const bool lookedConnected = NotebookVisible();
  fModule->Disconnect();
  fModule->Settings().ServerAddr = Host;
  // A port that is not an unsigned number falls back to 44380: "2200" gives 2200, while "" and
  // "abc" give 44380.
  fModule->Settings().ServerPort = mgmt::IsUnsignedNumber(Port) ? mgmt::UnsignedNumberValue(Port) : 44380;

  bool loginFailed = false;
  try {
    // The password goes out as the MD5 hex digest of its text.
    fConnected = fFunx->Login(mgmt::MD5Hex(Password.toStdString()));
  } catch (const std::exception&) {
    loginFailed = true;
    fConnected = false;
  }
  if (!fConnected) {
    // A thrown login means no server was reached; false means it refused the credentials.
    fMessages->Warning(loginFailed ? kCannotConnect : kAuthFailed);
    // The window must not go on showing an earlier server as connected once its session is gone.
    if (lookedConnected) ShowDisconnectedState();
    UpdateActions();
    return;
  }

  try {
    // Shown first; if a later fetch throws, ShowDisconnectedState hides it again.
    btnCheckUpdates->show();
    const std::string conf = fFunx->GetConf();
    // Each server starts from defaults, so nothing of a previous server shows through.
    fConf->ResetToDefaults();
    fConf->SetFromXML(conf);
    // The old users go before the new document comes in: two copies of a large database need not be
    // held at once. The grid keeps no pointers into the list, so it may be refilled later.
    fUCfg->Users()->Clear();
    const std::string users = fFunx->GetUsers();
    fUCfg->SetFromXML(users);
    CleanUpUsers();
    // CurSrvVer keeps the server's raw bytes; only the status text converts them to UTF-8.
    CurSrvVer = fFunx->GetVersion().bytes;

    const std::string& consoleVersion = aboutDlg_->RetVer;
    stText_->setText(QStringLiteral("Connected to %1 [server version %2; console version %3]")
                         .arg(QString::fromStdString(fModule->Settings().ServerAddr),
                              QString::fromStdString(platform::AnsiToUtf8(CurSrvVer)),
                              QString::fromStdString(consoleVersion)));
    // The raw server bytes are compared with the console's version, so any difference gives the
    // yellow indicator and the warning.
    if (CurSrvVer != consoleVersion) {
      SetIndicator(TIndicator::Yellow);
      fMessages->Warning(kVersionMismatch);
    } else {
      SetIndicator(TIndicator::Green);
    }

    // The pages are filled only after all fetches succeeded, then the tabs and notebook are shown
    // on Configuration.
    settingsPages_->FillSettingsPages();
    usersPage_->FillUserGrid();

    ribbon_->SetTabVisible(kTabUsers, true);
    ribbon_->SetTabVisible(kTabMonitoring, true);
    settingsPages_->ShowServerSettingsPage();
    ui_->notebook->setCurrentIndex(kPageSettings);
    ui_->notebook->show();
  } catch (const std::exception&) {
    // Any failed fetch or fill counts as a failed connect and goes back to the disconnected look.
    fMessages->Warning(kCannotConnect);
    fConnected = false;
    ShowDisconnectedState();
  }
  UpdateActions();
}

void TMainForm::CleanUpUsers() {
  model::TSSHUserCollection* users = fUCfg->Users();
  // Walking backwards keeps Delete from shifting entries not yet visited. With users "a", "", "b":
  // index 2 stays, index 1 goes, index 0 stays.
  for (int u = users->Count() - 1; u >= 0; --u) {
    model::TSSHUserCollectionItem& user = users->Items(u);
    model::TSSHFolderCollection* folders = user.VirtualFolders();
    for (int f = folders->Count() - 1; f >= 0; --f) {
      // Folders with an empty or blank virtual directory are removed.
      if (BlankText(folders->Items(f).VirtualDir())) folders->Delete(f);
    }
    model::TSSHPubKeyCollection* keys = user.PubKeys();
    for (int k = keys->Count() - 1; k >= 0; --k) {
      // Keys whose joined text is empty or blank are removed.
      if (BlankText(keys->Items(k).PubKey()->JoinedText())) keys->Delete(k);
    }
    // A user's folders and keys are cleaned first; a user with a blank name is then removed whole.
    if (BlankText(user.Username())) users->Delete(u);
  }
}

void TMainForm::ShowDisconnectedState() {
  // Callers clear fConnected first; while connected this does nothing.
  if (fConnected) return;
  // The log timer stops first so no refresh starts against a closed session.
  logPage_->StopTimer();
  SetIndicator(TIndicator::Off);
  stText_->setText(kReady);
  ribbon_->SetTabVisible(kTabUsers, false);
  ribbon_->SetTabVisible(kTabMonitoring, false);
  // The notebook keeps its page index while hidden; ConnectToServer sets Configuration again.
  ui_->notebook->hide();
  btnCheckUpdates->hide();
  // Cleared so a later update check or version comparison does not use the previous server's
  // version.
  CurSrvVer.clear();
  UpdateActions();
}

void TMainForm::Disconnect() {
  // Stopped before the question so no log refresh runs while it is shown.
  logPage_->StopTimer();
  if (SaveSettingsEnabled() && fMessages->Confirm(kUnsavedQuestion)) {
    settingsPages_->btnSaveOptClick();
  }
  // A save that lost the connection has already shown its message and dropped the session: a failed
  // call is never followed by a logout.
  if (fConnected) {
    try {
      // Logout answers true on success. If it answers false, fConnected stays true and
      // ShowDisconnectedState returns at once, so the window keeps its connected look.
      fConnected = !fFunx->Logout();
    } catch (const std::exception&) {
      fMessages->Warning(kLogoutFailed);
      fConnected = false;
    }
  }
  ShowDisconnectedState();
  UpdateActions();
}

void TMainForm::ConnectionDropped() {
  // Must come first: ShowDisconnectedState does nothing while fConnected is set.
  fConnected = false;
  ShowDisconnectedState();
}

BrowseOutcome TMainForm::BrowseRemote(const RemoteBrowseRequest& request, QString& chosen) {
  // The dialog is reused, so every field is set on each request.
  remBrowser_->CanSelectFolder = request.CanSelectFolder;
  remBrowser_->IncludeFiles = request.IncludeFiles;
  remBrowser_->BasePath = request.BasePath;
  remBrowser_->FileFilt = request.FileFilt;
  // Cleared so a previous choice cannot be returned for this request.
  remBrowser_->Scelta.clear();
  const int result = remBrowser_->exec();
  if (result == QDialog::Accepted) {
    chosen = remBrowser_->Scelta;
    return BrowseOutcome::Ok;
  }
  // chosen is written only on Ok; any result other than Accepted or AbortResult counts as Cancel.
  return result == TRemBrowseDlg::AbortResult ? BrowseOutcome::Abort : BrowseOutcome::Cancel;
}

void TMainForm::closeEvent(QCloseEvent* event) {
  // The window keeps handling window events while a call is awaited. A close asked for then would log
  // out in the middle of that call (refused as a second call) and leave the sequence half done, so it is
  // carried out once the call is over: timers are held back until then.
  if (fWaiter.Waiting()) {
    event->ignore();
    // The close is tried again every 50 ms until the awaited call is over.
    QTimer::singleShot(50, this, &QWidget::close);
    return;
  }
  // Disconnect may ask about unsaved settings before the window closes.
  if (fConnected) Disconnect();
  SavePlacement();
  event->accept();
}

void TMainForm::RestorePlacement() {
  QSettings store(QStringLiteral("Halvix"), QStringLiteral("Wardmere"));
  store.beginGroup(QStringLiteral("MainForm"));
  if (store.contains(QStringLiteral("Width")) && store.contains(QStringLiteral("Height"))) {
    // A stored size is used only when both keys exist, and each side is raised to the minimum: a
    // stored 600x800 gives 740x800.
    const int w = std::max(store.value(QStringLiteral("Width")).toInt(), minimumWidth());
    const int h = std::max(store.value(QStringLiteral("Height")).toInt(), minimumHeight());
    resize(w, h);
  }
  // The position is restored only when both keys exist.
  if (store.contains(QStringLiteral("Left")) && store.contains(QStringLiteral("Top")))
    move(store.value(QStringLiteral("Left")).toInt(), store.value(QStringLiteral("Top")).toInt());
  // Without a stored value the spin box keeps its current value; the spin box clamps any stored
  // value to 1..99.
  const int interval = store.value(QStringLiteral("seLTV.Value"), seLTV->value()).toInt();
  seLTV->setValue(interval);
}

void TMainForm::SavePlacement() {
  QSettings store(QStringLiteral("Halvix"), QStringLiteral("Wardmere"));
  store.beginGroup(QStringLiteral("MainForm"));
  // The normal (not maximised) placement; the window state itself is not kept.
  const QRect r = normalGeometry().isValid() ? normalGeometry() : geometry();
  store.setValue(QStringLiteral("Left"), r.x());
  store.setValue(QStringLiteral("Top"), r.y());
  store.setValue(QStringLiteral("Width"), r.width());
  store.setValue(QStringLiteral("Height"), r.height());
  // The log refresh interval is kept with the placement and read back by RestorePlacement.
  store.setValue(QStringLiteral("seLTV.Value"), seLTV->value());
}

}  // namespace ward::console

#pragma once
// TMainForm: the console's main window. It owns the management session and the local copies of the
// server configuration and user database, connects and disconnects, and hosts the pages that edit them.
#include <QMainWindow>
#include <QString>
#include <QUrl>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "console/ConsoleContext.h"
#include "console/UArtwork.h"
#include "console/shell/CallWaiter.h"
#include "gui/Messages.h"
#include "mgmt/Transport.h"
#include "mgmt/UMgmtFuncs.h"
#include "model/UConfig3.h"
#include "model/UUserList.h"

class QAction;
class QActionGroup;
class QLabel;
class QSpinBox;
class QToolButton;

namespace Ui {
class TMainForm;
}

namespace ward::console {

class TAboutDlg;
class THelpWindow;
class TLogPage;
class TRemBrowseDlg;
class TRibbon;
class TSettingsPages;
class TUsersPage;

class TMainForm : public QMainWindow, public ConsoleContext {
  Q_OBJECT
 public:
  // Ribbon tabs.
  enum { kTabMain = 0, kTabUsers = 1, kTabMonitoring = 2 };
  // Notebook pages.
  enum { kPageSettings = 0, kPageUsers = 1, kPageLog = 2 };

  // messages: where message boxes go; null for real message boxes over this window.
  explicit TMainForm(gui::IMessages* messages = nullptr, QWidget* parent = nullptr);
  ~TMainForm() override;

  // The connect sequence with what the connect dialog gave.
  void ConnectToServer(const QString& Password, const std::string& Port, const std::string& Host);
  // The common return to the disconnected look; does nothing while connected.
  void ShowDisconnectedState();
  // actDisconnect: the unsaved-settings question, Logout, the disconnected look.
  void Disconnect();

  // ConsoleContext
  model::TSSHDConfig& Conf() override { return *fConf; }
  model::TSSHUserCfg& UCfg() override { return *fUCfg; }
  mgmt::TSSHDMgmtFunx& Funx() override { return *fFunx; }
  gui::IMessages& Messages() override { return *fMessages; }
  void ConnectionDropped() override;
  BrowseOutcome BrowseRemote(const RemoteBrowseRequest& request, QString& chosen) override;
  void UpdateActions() override;
  void SetUsersChanged() override {
    fUsersChg = true;
    UpdateActions();
  }

  // State, for the pages of later work and for tests.
  bool fConnected = false;
  bool fUsersChg = false;
  std::string CurSrvVer;
  std::filesystem::path ConfPath;

  bool Connected() const { return fConnected; }
  mgmt::ClientModule& Module() { return *fModule; }
  TQtCallWaiter& Waiter() { return fWaiter; }
  TRibbon* Ribbon() const { return ribbon_; }
  TRemBrowseDlg* RemBrowser() const { return remBrowser_.get(); }
  TSettingsPages* SettingsPages() const { return settingsPages_; }
  TLogPage* LogPage() const { return logPage_; }
  TAboutDlg* AboutDlg() const { return aboutDlg_.get(); }
  // Null until "Contents" is first chosen.
  THelpWindow* HelpWindow() const { return helpWindow_.get(); }
  // Opens a web page in the default browser (tests replace it).
  std::function<void(const QUrl&)> OpenUrl;
  TUsersPage* UsersPage() const { return usersPage_; }
  QString StatusText() const;
  TIndicator Indicator() const { return indicator_; }
  bool NotebookVisible() const;
  int NotebookPage() const;
  // True while the notebook's page 0 reports unsaved settings.
  bool SaveSettingsEnabled() const;

  QAction* actConnect;
  QAction* actDisconnect;
  QAction* actConfiguration;
  QAction* actUsers;
  QAction* actRTLog;
  QAction* actExit;
  QAction* actContents;
  QAction* actAbout;
  QAction* actCheckUpdates;
  QAction* actAddUser;
  QAction* actEditUser;
  QAction* actDelUser;
  QAction* actSaveUsers;  // on no button: add, edit and delete execute it
  QAction* actSaveLog;
  QToolButton* btnCheckUpdates;
  QSpinBox* seLTV;

  static const QString kDroppedMessage;
  static const QString kUsersRefusedMessage;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildRibbon();
  void BuildStatusBar();
  void SetIndicator(TIndicator state);
  void ShowPage(int page);
  void actConnectExecute();
  void actContentsExecute();
  void actCheckUpdatesExecute();
  void actSaveUsersExecute();
  void RecentServerChosen(const QString& text);
  void RibbonTabChanged(int tab);
  void RefillRecentPane();
  void CleanUpUsers();
  void RestorePlacement();
  void SavePlacement();

  std::unique_ptr<Ui::TMainForm> ui_;
  std::unique_ptr<gui::IMessages> ownMessages_;
  gui::IMessages* fMessages;
  // Declared so that destruction runs: user database, configuration, session, then its transport.
  std::unique_ptr<mgmt::ClientModule> fModule;
  TQtCallWaiter fWaiter;
  std::unique_ptr<mgmt::TSSHDMgmtFunx> fFunx;
  std::unique_ptr<model::TSSHDConfig> fConf;
  std::unique_ptr<model::TSSHUserCfg> fUCfg;

  TRibbon* ribbon_ = nullptr;  // Qt children of the window
  TSettingsPages* settingsPages_ = nullptr;
  TUsersPage* usersPage_ = nullptr;
  QActionGroup* pageActions_ = nullptr;
  QLabel* stIndicator_ = nullptr;
  QLabel* stText_ = nullptr;
  TIndicator indicator_ = TIndicator::Off;
  std::unique_ptr<TRemBrowseDlg> remBrowser_;
  TLogPage* logPage_ = nullptr;
  QLabel* lbLogStatus_ = nullptr;
  std::unique_ptr<TAboutDlg> aboutDlg_;
  std::unique_ptr<THelpWindow> helpWindow_;
};

}  // namespace ward::console

#pragma once
// What the pages hosted in the main window (settings pages, event scripts, later users and log) may use of
// it. TMainForm implements this; tests may implement it with their own objects.
//
// The pages widget placed on notebook page 0 is expected to look like this (TSettingsPages):
//
//   class TSettingsPages : public QWidget {
//     Q_OBJECT
//    public:
//     TSettingsPages(ward::console::ConsoleContext& ctx, QWidget* parent = nullptr);
//     void FillSettingsPages();          // Conf -> controls; clears the unsaved state
//     void btnSaveOptClick();            // the "Save Settings" click (also run by the disconnect question)
//     bool SaveSettingsEnabled() const;  // the unsaved state
//     void ShowServerSettingsPage();     // pager to "Server Settings" (end of the connect sequence)
//    signals:
//     void SaveSettingsEnabledChanged(bool enabled);
//   };
#include <QString>

namespace ward::model {
class TSSHDConfig;
class TSSHUserCfg;
}  // namespace ward::model
namespace ward::mgmt {
class TSSHDMgmtFunx;
}  // namespace ward::mgmt
namespace ward::gui {
class IMessages;
}  // namespace ward::gui

namespace ward::console {

// The four inputs every caller of the remote browser sets before showing it.
struct RemoteBrowseRequest {
  bool CanSelectFolder = false;
  bool IncludeFiles = true;
  QString BasePath;
  QString FileFilt = QStringLiteral("*");
};

// How the remote browser closed. Abort means the Browse call failed: the browser has already shown the
// dropped-connection message, and the caller reacts as its own rules say (server-wide callers call
// ConnectionDropped(); a user dialog closes itself with its own abort result).
enum class BrowseOutcome { Ok, Cancel, Abort };

// The modal result of a dialog that closed itself because a nested call lost the connection; beside
// QDialog::Accepted (OK) and QDialog::Rejected (cancel). The abort travels outward to the main window.
inline constexpr int kModalAbort = 3;

class ConsoleContext {
 public:
  virtual ~ConsoleContext() = default;

  // The local copies of the server's documents; they live as long as the main window.
  virtual model::TSSHDConfig& Conf() = 0;
  virtual model::TSSHUserCfg& UCfg() = 0;
  // The management session; its calls block while the window keeps painting and refuses input.
  virtual mgmt::TSSHDMgmtFunx& Funx() = 0;
  // Every message box goes through here, so tests can answer them and read their texts.
  virtual gui::IMessages& Messages() = 0;

  // A management call failed: fConnected becomes false and the window shows its disconnected state.
  // The caller has already shown its own message; nothing is sent to the server.
  virtual void ConnectionDropped() = 0;

  // Shows the one shared remote browser (TRemBrowseDlg) modally. On Ok the chosen path is in chosen.
  virtual BrowseOutcome BrowseRemote(const RemoteBrowseRequest& request, QString& chosen) = 0;

  // Re-evaluates the action enabling rules at once (after a fill, an upload, a state change).
  virtual void UpdateActions() = 0;

  // The local user database now holds changes the server has not accepted yet (fUsersChg). Set by the
  // user, virtual-folder and key dialogs; only an upload the server accepts clears it.
  virtual void SetUsersChanged() = 0;
};

}  // namespace ward::console

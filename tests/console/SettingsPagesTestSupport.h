#pragma once
// Support for the settings-page and script-editor tests: a console context around a real management
// session to a ward-devserver, the real remote browser and a recording message sink.
#include <gtest/gtest.h>

#include <QTimer>
#include <csignal>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ConsoleTestSupport.h"
#include "console/ConsoleContext.h"
#include "console/browser/URemBrowser.h"
#include "gui/testing/RecordingMessages.h"
#include "mgmt/Helpers.h"
#include "mgmt/Transport.h"
#include "mgmt/UMgmtFuncs.h"
#include "model/UConfig3.h"
#include "model/UUserList.h"

namespace ward::console::test {

// A management session of its own, logged in: reads and writes the server's configuration beside the
// console under test.
class AdminClient {
 public:
  explicit AdminClient(int port, const std::string& password = "") : cli_(Settings(port)), funx_(&cli_) {
    loggedIn_ = funx_.Login(mgmt::MD5Hex(password));
  }
  static mgmt::TransportSettings Settings(int port) {
    mgmt::TransportSettings s = mgmt::TransportSettings::ForConsole();
    s.ServerPort = static_cast<uint32_t>(port);
    return s;
  }
  bool LoggedIn() const { return loggedIn_; }
  mgmt::TSSHDMgmtFunx& Funx() { return funx_; }
  // The server's configuration, read into a new object.
  std::unique_ptr<model::TSSHDConfig> Conf() {
    auto conf = std::make_unique<model::TSSHDConfig>();
    conf->SetFromXML(funx_.GetConf());
    return conf;
  }

 private:
  mgmt::ClientModule cli_;
  mgmt::TSSHDMgmtFunx funx_;
  bool loggedIn_ = false;
};

// The console side: what the main window gives its pages, with a real session and the real browser.
class TestContext : public ConsoleContext {
 public:
  explicit TestContext(int port) : cli(AdminClient::Settings(port)), funx(&cli) {
    // As in the main window: a server that goes away must show up as a failed call, not end the program.
    std::signal(SIGPIPE, SIG_IGN);
  }

  bool Login(const std::string& password = "") { return funx.Login(mgmt::MD5Hex(password)); }

  model::TSSHDConfig& Conf() override { return conf; }
  model::TSSHUserCfg& UCfg() override { return ucfg; }
  mgmt::TSSHDMgmtFunx& Funx() override { return funx; }
  gui::IMessages& Messages() override { return messages; }
  void ConnectionDropped() override { ++dropped; }
  void UpdateActions() override { ++actionUpdates; }
  void SetUsersChanged() override { usersChanged = true; }

  // Opens the real remote browser; browseDriver, when set, acts in it once it is on screen, like the
  // administrator would (select rows, double-click, press OK or close it).
  BrowseOutcome BrowseRemote(const RemoteBrowseRequest& request, QString& chosen) override {
    requests.push_back(request);
    if (browseAnswer) {
      chosen = *browseAnswer;
      return BrowseOutcome::Ok;
    }
    TRemBrowseDlg dlg(funx, messages);
    dlg.CanSelectFolder = request.CanSelectFolder;
    dlg.IncludeFiles = request.IncludeFiles;
    dlg.BasePath = request.BasePath;
    dlg.FileFilt = request.FileFilt;
    // The browser lists its start folder right after it is shown; act once that listing is on screen.
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, &dlg, [this, &dlg, &poll] {
      if (!dlg.isVisible() || dlg.WaitPanelVisible() || dlg.RowCount() == 0) return;
      poll.stop();
      if (browseDriver) {
        browseDriver(dlg);
      } else {
        dlg.reject();
      }
    });
    poll.start();
    const int result = dlg.exec();
    if (result == QDialog::Accepted) {
      chosen = dlg.Scelta;
      return BrowseOutcome::Ok;
    }
    return result == TRemBrowseDlg::AbortResult ? BrowseOutcome::Abort : BrowseOutcome::Cancel;
  }

  mgmt::ClientModule cli;
  mgmt::TSSHDMgmtFunx funx;
  model::TSSHDConfig conf;
  model::TSSHUserCfg ucfg;
  gui::testing::RecordingMessages messages;
  int dropped = 0;
  int actionUpdates = 0;
  bool usersChanged = false;
  std::vector<RemoteBrowseRequest> requests;
  std::function<void(TRemBrowseDlg&)> browseDriver;
  // When set, the path the browser hands back without being shown: for paths no real server lists.
  std::optional<QString> browseAnswer;
};

// Selects the row named name in the browser and double-clicks it (enters a folder or picks a file).
inline bool OpenRow(TRemBrowseDlg& dlg, const QString& name) {
  for (int row = 0; row < dlg.RowCount(); ++row) {
    if (dlg.RowName(row) == name) {
      dlg.SelectRow(row);
      dlg.GViewSelectCell();
      dlg.GViewDblClick();
      return true;
    }
  }
  ADD_FAILURE() << "no row " << name.toStdString() << " in " << dlg.CurrentPathText().toStdString();
  dlg.reject();
  return false;
}

}  // namespace ward::console::test

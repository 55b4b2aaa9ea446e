#include "console/help/UpdateService.h"

#include <exception>
#include <optional>

#include "mgmt/Helpers.h"
#include "mgmt/RtcValue.h"
#include "platform/Settings.h"

namespace ward::console {

TUpdateServiceSettings TUpdateServiceSettings::FromSettings() {
  TUpdateServiceSettings s;
  // Host and port as in every server text of the tools: the port is taken only when it is a number.
  std::string server = platform::Setting("UPDATE_SERVER", "update.halvix.example");
  s.Host = mgmt::SplitAtChar(server, ':');
  if (!server.empty() && mgmt::IsUnsignedNumber(server)) s.Port = mgmt::UnsignedNumberValue(server);
  s.Module = platform::Setting("UPDATE_MODULE", "/sshdmgr");
  s.SecureKey = platform::Setting("UPDATE_SECURE_KEY", "kettlewhisper");
  return s;
}

mgmt::TransportSettings TUpdateServiceSettings::Transport() const {
  mgmt::TransportSettings t;
  t.ServerAddr = Host;
  t.ServerPort = Port;
  t.AutoConnect = true;
  t.ReconnectOn.ConnectLost = true;
  t.ModuleFileName = Module;
  t.EncryptionKey = 16;
  t.ForceEncryption = true;
  t.SecureKey = SecureKey;
  t.AutoSessions = true;
  t.Compression = mgmt::CompressionLevel::Fast;
  t.AutoSyncEvents = true;
  t.ConnectTimeoutSeconds = TimeoutSeconds;
  t.ReadTimeoutSeconds = TimeoutSeconds;
  return t;
}

std::string DownloadPageSetting() {
  return platform::Setting("DOWNLOAD_PAGE", "https://www.halvix.example/wardmere/download");
}

std::string WebSiteSetting() {
  return platform::Setting("WEB_SITE", "https://www.halvix.example/");
}

TUpdateClient::TUpdateClient(TUpdateServiceSettings settings, mgmt::CallWaiter* waiter)
    : settings_(std::move(settings)), waiter_(waiter) {}

TUpdateClient::~TUpdateClient() = default;

std::string TUpdateClient::GetLatestVer() {
  std::string result = kNoVersion;
  try {
    // A fresh client per check: the update client holds nothing the console relies on between checks.
    mgmt::ClientModule module(settings_.Transport());
    std::optional<mgmt::RtcValue> answer;
    auto exchange = [&] { answer = module.Execute(mgmt::RtcCall("GetLatestVer")); };
    mgmt::BlockingCallWaiter blocking;
    mgmt::CallWaiter& waiter = waiter_ ? *waiter_ : blocking;
    if (waiter.WaitFor(exchange) && answer && answer->Kind() == mgmt::RtcKind::String)
      result = answer->AsByteString().bytes;
  } catch (...) {
    // Every failure on the way means the same to the administrator: the version could not be checked.
  }
  return result;
}

}  // namespace ward::console

#pragma once
// The maker's update service: a second remote-function client of the same kind as the management
// connection, with its own connection, asked for the latest published version.
//
// Settings (environment WARDMERE_<NAME>, else the settings file; see README):
//   UPDATE_SERVER      host, optionally ":" and port, of the update service (default port 80)
//   UPDATE_MODULE      its module path
//   UPDATE_SECURE_KEY  the key shared with the update service
//   DOWNLOAD_PAGE      the page the new-version dialog opens
//   WEB_SITE           the maker's web address in the about box
#include <memory>
#include <string>

#include "mgmt/Transport.h"
#include "mgmt/UMgmtFuncs.h"

namespace ward::console {

struct TUpdateServiceSettings {
  std::string Host;
  uint32_t Port = 80;
  std::string Module;
  std::string SecureKey;
  // The check never holds the window longer than this: a service that does not answer counts as
  // unreachable.
  int TimeoutSeconds = 10;

  // From the settings, with their defaults.
  static TUpdateServiceSettings FromSettings();
  // The transport settings of the update client: port 80 unless given, reconnect when the connection is
  // lost, connect on demand, fast compression, forced encryption with key length 16, automatic sessions.
  mgmt::TransportSettings Transport() const;
};

std::string DownloadPageSetting();
std::string WebSiteSetting();

// The version text the console reports in no version: the answer when the update service fails.
inline constexpr char kNoVersion[] = "0.0.0.0";

class TUpdateClient {
 public:
  // waiter: how the call waits (the console's keeps the window painting); not owned, may be null.
  explicit TUpdateClient(TUpdateServiceSettings settings, mgmt::CallWaiter* waiter = nullptr);
  ~TUpdateClient();

  // Calls "GetLatestVer" without parameters and returns the text answer as the service sent it, or
  // "0.0.0.0" when the call fails in any way or the answer is not a text.
  std::string GetLatestVer();

 private:
  TUpdateServiceSettings settings_;
  mgmt::CallWaiter* waiter_;
};

}  // namespace ward::console

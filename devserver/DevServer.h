#pragma once
// The management functions of ward-devserver: one handler that turns a call on a session into an
// answer, backed by a data folder (DataStore), a tarpit and the server log. The transport (mgmt
// Endpoint) decodes the requests and keeps the sessions; this class authorises and answers.
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "devserver/DataStore.h"
#include "devserver/LogBuffer.h"
#include "devserver/Tarpit.h"
#include "mgmt/Endpoint.h"
#include "mgmt/RtcValue.h"

namespace ward::devserver {

// Status codes of the server's own log lines (the console colours 2xx blue, 3xx orange, 4xx red).
enum LogCode {
  kStarted = 200,
  kLoggedOut = 221,
  kLoggedIn = 230,
  kStored = 250,
  kDocumentNote = 300,
  kTarpitted = 350,
  kBadCall = 400,
  kNotLoggedIn = 403,
  kWrongPassword = 430,
  kHeld = 431,
  kStoreRefused = 450,
  kCliRefused = 451,
  kBrowseRefused = 452,
  kInternal = 500,
};

struct DevServerOptions {
  std::filesystem::path dataDir;
  std::string version;                       // what GetVersion answers; empty: the build's version
  std::optional<std::string> latestVersion;  // when set, "GetLatestVer" answers it
  Tarpit::Clock clock;                       // tests move time; empty: the steady clock
};

class DevServer {
 public:
  // Loads the data folder; throws DataError.
  explicit DevServer(DevServerOptions options);

  // The answer to call on session from the client at peer (its address, the tarpit's key). Never
  // throws: a malformed call is answered with an exception value and logged.
  mgmt::RtcValue Handle(mgmt::Session& session, const mgmt::RtcCall& call, const std::string& peer);

  LogBuffer& Log() { return log_; }
  DataStore& Store() { return store_; }

 private:
  mgmt::RtcValue Dispatch(mgmt::Session& session, const mgmt::RtcCall& call, const std::string& peer);
  mgmt::RtcValue Login(mgmt::Session& session, const mgmt::RtcCall& call, const std::string& peer);
  mgmt::RtcValue CliFunction(const mgmt::RtcCall& call, const std::string& peer);
  mgmt::RtcValue SetConf(const mgmt::RtcCall& call, const std::string& peer);
  mgmt::RtcValue SetUsers(const mgmt::RtcCall& call, const std::string& peer);
  mgmt::RtcValue Browse(const mgmt::RtcCall& call);
  mgmt::RtcValue GetLog(mgmt::Session& session);
  mgmt::RtcValue NewSrvKey(const mgmt::RtcCall& call, const std::string& peer);

  DevServerOptions options_;
  DataStore store_;
  LogBuffer log_;
  Tarpit tarpit_;
  std::mutex keyMutex_;  // one host key generation at a time
};

// The address the transport saw for the session's current request.
inline std::string PeerAddressOf(const mgmt::Session& session) { return session.RemoteAddr(); }

}  // namespace ward::devserver

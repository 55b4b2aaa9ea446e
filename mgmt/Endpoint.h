#pragma once
// The server side of the management transport, shared by ward-devserver and the tests' scriptable
// server: "POST /sshdmgr" over the same TLS-PSK setup as the client, server-issued sessions, one handler
// that turns a call into an answer.
#include <any>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "mgmt/Encoding.h"
#include "mgmt/RtcValue.h"
#include "mgmt/Tls.h"

namespace ward::mgmt {

// One server-side session. A handler runs with the session's lock held, so calls on one session never
// overlap and the handler may use the session freely.
class Session {
 public:
  explicit Session(std::string id) : id_(std::move(id)) {}
  const std::string& Id() const { return id_; }
  // Set by the handler when "Login" succeeds, cleared on "Logout"; the endpoint never sets it.
  bool LoggedIn() const { return loggedIn_; }
  void SetLoggedIn(bool on) { loggedIn_ = on; }
  // Whatever the handler wants to keep per session (for example a log read position).
  std::any& Storage() { return storage_; }
  // The network address the current call came from (a session id may travel between connections).
  const std::string& RemoteAddr() const { return remoteAddr_; }

 private:
  friend class Endpoint;
  std::string id_;
  std::atomic<bool> loggedIn_{false};  // also read by the endpoint when it must drop a session
  std::any storage_;
  std::string remoteAddr_;
  std::mutex lock_;
  std::chrono::steady_clock::time_point lastUsed_ = std::chrono::steady_clock::now();
};

struct EndpointOptions {
  std::string SecureKey = SecureKeySetting();
  std::string ModuleFileName = "/sshdmgr";
  size_t MaxBodyBytes = 64u << 20;  // larger requests get HTTP 413
  DecodeLimits Limits;
  // Connections are served by one event loop; only a complete request takes a worker, for as long as
  // its handler runs. Workers kept ready, and the most that run handlers at once.
  size_t Threads = 16;
  size_t MaxThreads = 256;
  size_t KeepAliveMaxCount = 1000;  // calls on one connection before the server closes it
  // Idle time before the server closes a kept-alive connection.
  int KeepAliveTimeoutSeconds = 5;
  // Whole-exchange deadlines, not per read: a peer that trickles bytes is cut off all the same.
  int HandshakeTimeoutSeconds = 5;  // from accept to a completed TLS handshake
  int RequestTimeoutSeconds = 10;   // from the first byte of a request to its last
  int WriteTimeoutSeconds = 30;     // for the peer to take the whole answer
  // Connections held at once from one client address; more are closed at accept. One address cannot
  // use up what every other client needs.
  size_t MaxConnectionsPerAddress = 64;
  // Connections held at once in all; beyond it the oldest one still in its handshake makes room, or
  // the new one is closed.
  size_t MaxConnections = 4096;
  std::chrono::seconds SessionIdleTimeout{3600};
  size_t MaxSessions = 10000;  // beyond this the least recently used session is dropped
  // Told of what is turned away before any handler runs: a connection that ends without completing
  // its TLS handshake (another secure key, or not a management client), a malformed message, a
  // request for another path or over the size limit, a request or handshake past its deadline, a
  // connection over the per-address cap (reported once until the address is below the cap again).
  // Runs on the event loop or a worker thread; the peer is its numeric address.
  std::function<void(const std::string& peer, const std::string& why)> OnRefused;
};

// Turns a call into an answer. An exception thrown by the handler is answered as an exception value
// carrying its what() text.
using CallHandler = std::function<RtcValue(Session& session, const RtcCall& call)>;

class Endpoint {
 public:
  // Raises MgmtError when the TLS context cannot be set up.
  explicit Endpoint(CallHandler handler, EndpointOptions options = {});
  ~Endpoint();  // stops the server
  Endpoint(const Endpoint&) = delete;
  Endpoint& operator=(const Endpoint&) = delete;

  // Binds host:port (port 0 picks a free port) and returns the port bound. Raises MgmtError.
  int Bind(const std::string& host, int port);
  // Serves on a background thread until Stop(); Bind first.
  void Start();
  // Serves on the calling thread until Stop() is called from another thread.
  void Run();
  // Stops serving: idle connections are closed at once, calls in progress finish. Waits for the
  // background thread, or for Run() to return. Safe to call more than once.
  void Stop();

  int Port() const { return port_; }
  size_t SessionCount() const;

  struct Impl;  // public only so the TLS callbacks can reach it

 private:
  std::unique_ptr<Impl> impl_;
  int port_ = 0;
};

}  // namespace ward::mgmt

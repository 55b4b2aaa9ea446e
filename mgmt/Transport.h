#pragma once
// The client side of the management transport: the settings shared by the console and wardctl, and the
// client module that sends one call and returns its answer.
#include <cstdint>
#include <memory>
#include <string>

#include "mgmt/Encoding.h"
#include "mgmt/RtcValue.h"
#include "mgmt/Tls.h"

namespace httplib {
class SSLClient;
}

namespace ward::mgmt {

enum class CompressionLevel { None, Fast };

// One settings type for both programs; the factories give each program's column. Property names are
// those of the remote-function components the programs were built with.
struct TransportSettings {
  std::string ServerAddr = "127.0.0.1";
  uint32_t ServerPort = 44380;
  bool AutoConnect = true;
  struct {
    bool ConnectLost = false;  // re-establish a lost connection (retry once on a fresh one)
  } ReconnectOn;
  std::string ModuleFileName = "/sshdmgr";
  // The transport always encrypts with a 16-byte (AES-128) key; the client module refuses settings
  // that ask for anything else rather than send a call in the clear.
  int EncryptionKey = 16;
  bool ForceEncryption = true;
  std::string SecureKey;  // the factories fill it from the SECURE_KEY setting
  bool AutoSessions = true;
  CompressionLevel Compression = CompressionLevel::None;
  // Answer events on the caller's (UI) thread: the console's waiter delivers them there.
  bool AutoSyncEvents = false;
  int ConnectTimeoutSeconds = 15;
  int ReadTimeoutSeconds = 600;  // generous: NewSrvKey with 4096 bits can take a while

  // The console's management connection: 127.0.0.1:44380 until a connection is made, reconnect on a
  // lost connection, "fast" compression, events synchronised with the UI thread.
  static TransportSettings ForConsole();
  // wardctl's connection: the host and port from its server option, no reconnection, no compression.
  static TransportSettings ForCommandLine(const std::string& host, uint32_t port = 44380);
};

// Sends calls to ServerAddr:ServerPort and returns the answers. Keeps one connection open between calls
// and the session id the server issued (AutoSessions). One call at a time: the object is not meant to
// be shared between threads without a lock.
class ClientModule {
 public:
  // Raises MgmtError when the settings ask for an unencrypted transport or another key length.
  explicit ClientModule(TransportSettings settings);
  ~ClientModule();
  ClientModule(const ClientModule&) = delete;
  ClientModule& operator=(const ClientModule&) = delete;

  // The settings may be changed between calls (the console sets ServerAddr/ServerPort when it
  // connects); a changed address, port or key takes effect at the next call with a new connection and a
  // new session.
  TransportSettings& Settings() { return settings_; }
  const TransportSettings& Settings() const { return settings_; }

  // Opens the connection now and completes the TLS handshake (needed before calls when AutoConnect is
  // off). Raises TransportError.
  void Connect();
  // Closes the connection and forgets the session id.
  void Disconnect();
  bool Connected() const { return connected_; }

  // Sends call and returns the server's answer, whatever its kind. Raises TransportError when no answer
  // came: no connection, handshake failure, broken connection, an HTTP error, or a reply that is not an
  // answer message. Raises MgmtError when the call cannot be encoded (an empty or over-long name, a
  // wide string that is not UTF-8).
  RtcValue Execute(const RtcCall& call);

  // Execute in three steps, for callers that wait for the network on another thread: Encode builds the
  // request message (raising MgmtError as Execute does), Send sends it and returns the answer message as
  // it came (compressed; raising TransportError as Execute does) and Accept decodes that message and takes
  // its session id. Only Send needs to run on the other thread; large documents are then packed and
  // unpacked on the thread that uses them, in memory that thread's allocator already holds. One step at
  // a time, in that order.
  std::string Encode(const RtcCall& call) const;
  std::string Send(const std::string& request);
  RtcValue Accept(const std::string& answerMessage);

  // The id the server issued, "" before the first answer or with AutoSessions off.
  const std::string& SessionId() const { return sessionId_; }

  // Bytes of the last request and answer bodies as sent on the wire (benchmarks, tests).
  size_t LastRequestBytes() const { return lastRequestBytes_; }
  size_t LastAnswerBytes() const { return lastAnswerBytes_; }

 private:
  void EnsureClient();
  void CheckSettings() const;
  // True when the open connection belongs to a server other than the one the settings name.
  bool ServerChanged() const;
  std::string PostOnce(const std::string& body, bool& connectionLost);

  TransportSettings settings_;
  std::unique_ptr<Psk> psk_;  // outlives client_, whose TLS context points at it
  std::unique_ptr<httplib::SSLClient> client_;
  std::string clientAddr_;
  uint32_t clientPort_ = 0;
  std::string clientKey_;
  std::string sessionId_;
  bool connected_ = false;
  size_t lastRequestBytes_ = 0;
  size_t lastAnswerBytes_ = 0;
};

}  // namespace ward::mgmt

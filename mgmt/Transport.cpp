#include "mgmt/Transport.h"

#include <csignal>

#include <httplib.h>

namespace ward::mgmt {
namespace {
constexpr char kContentType[] = "application/x-wardmere-rtc";
}

TransportSettings TransportSettings::ForConsole() {
  TransportSettings s;
  s.ReconnectOn.ConnectLost = true;
  s.SecureKey = SecureKeySetting();
  s.Compression = CompressionLevel::Fast;
  s.AutoSyncEvents = true;
  return s;
}

TransportSettings TransportSettings::ForCommandLine(const std::string& host, uint32_t port) {
  TransportSettings s;
  s.ServerAddr = host;
  s.ServerPort = port;
  s.SecureKey = SecureKeySetting();
  return s;
}

ClientModule::ClientModule(TransportSettings settings) : settings_(std::move(settings)) {
  CheckSettings();
  // TLS writes go through write(2): a server that hangs up mid-call must surface as a failed call, not
  // as a SIGPIPE that ends the whole program.
  static const bool ignored = [] {
    std::signal(SIGPIPE, SIG_IGN);
    return true;
  }();
  (void)ignored;
}

ClientModule::~ClientModule() = default;

void ClientModule::CheckSettings() const {
  // Nothing may travel unencrypted; the cipher suite is fixed at a 16-byte key.
  if (!settings_.ForceEncryption || settings_.EncryptionKey != 16)
    throw MgmtError("The management transport only runs encrypted with a 16-byte key.");
}

bool ClientModule::ServerChanged() const {
  return client_ && (clientAddr_ != settings_.ServerAddr || clientPort_ != settings_.ServerPort ||
                     clientKey_ != settings_.SecureKey);
}

void ClientModule::EnsureClient() {
  if (ServerChanged()) {
    // Another server: its sessions are not ours.
    client_.reset();
    sessionId_.clear();
    connected_ = false;
  }
  if (client_) return;
  if (settings_.ServerPort == 0 || settings_.ServerPort > 65535)
    throw TransportError("Invalid server port " + std::to_string(settings_.ServerPort) + ".");
  auto psk = std::make_unique<Psk>(DerivePsk(settings_.SecureKey));
  auto client =
      std::make_unique<httplib::SSLClient>(settings_.ServerAddr, static_cast<int>(settings_.ServerPort));
  SSL_CTX* ctx = client->ssl_context();
  if (!ctx || !SetupClientContext(*ctx, psk.get())) throw TransportError("Cannot set up TLS.");
  client->enable_server_certificate_verification(false);  // no certificates: the PSK authenticates
  client->set_keep_alive(true);
  client->set_tcp_nodelay(true);
  client->set_connection_timeout(settings_.ConnectTimeoutSeconds);
  client->set_read_timeout(settings_.ReadTimeoutSeconds);
  client->set_write_timeout(settings_.ReadTimeoutSeconds);
  psk_ = std::move(psk);
  client_ = std::move(client);
  clientAddr_ = settings_.ServerAddr;
  clientPort_ = settings_.ServerPort;
  clientKey_ = settings_.SecureKey;
}

void ClientModule::Connect() {
  CheckSettings();
  EnsureClient();
  // Any HTTP answer proves the handshake, and therefore the key, was accepted.
  auto res = client_->Head(settings_.ModuleFileName);
  if (!res) {
    connected_ = false;
    throw TransportError("Cannot connect to " + settings_.ServerAddr + ":" +
                         std::to_string(settings_.ServerPort) + ": " + httplib::to_string(res.error()) + ".");
  }
  connected_ = true;
}

void ClientModule::Disconnect() {
  client_.reset();
  sessionId_.clear();
  connected_ = false;
}

std::string ClientModule::PostOnce(const std::string& body, bool& connectionLost) {
  connectionLost = false;
  auto res = client_->Post(settings_.ModuleFileName, body, kContentType);
  if (!res) {
    connected_ = false;
    connectionLost = res.error() == httplib::Error::Read || res.error() == httplib::Error::Write;
    throw TransportError("Error: Connection problems, no response received from " + settings_.ServerAddr +
                         ":" + std::to_string(settings_.ServerPort) + " (" + httplib::to_string(res.error()) +
                         ").");
  }
  if (res->status != 200)
    throw TransportError("The server refused the call: HTTP " + std::to_string(res->status) + " " +
                         res->body.substr(0, 200));
  return std::move(res->body);
}

std::string ClientModule::Encode(const RtcCall& call) const {
  CheckSettings();
  // Another server gets no session id of the previous one (Send drops the old connection and id).
  const std::string& session = settings_.AutoSessions && !ServerChanged() ? sessionId_ : std::string();
  return EncodeCall(call, Envelope{session, settings_.Compression == CompressionLevel::Fast});
}

std::string ClientModule::Send(const std::string& request) {
  CheckSettings();
  EnsureClient();
  if (!settings_.AutoConnect && !connected_) throw TransportError("Not connected.");
  const bool wasOpen = client_->is_socket_open() != 0;
  lastRequestBytes_ = request.size();
  bool lost = false;
  try {
    return PostOnce(request, lost);
  } catch (const TransportError&) {
    // A kept-alive connection the server closed while idle fails on first use; the console opens a
    // fresh one and sends the call again. wardctl does not.
    if (!(wasOpen && lost && settings_.ReconnectOn.ConnectLost)) throw;
  }
  return PostOnce(request, lost);
}

RtcValue ClientModule::Accept(const std::string& answerMessage) {
  DecodedAnswer answer;
  try {
    answer = DecodeAnswer(answerMessage);
  } catch (const DecodeError& e) {
    throw TransportError(std::string("The server's reply is not an answer: ") + e.what());
  }
  lastAnswerBytes_ = answerMessage.size();
  connected_ = true;
  if (settings_.AutoSessions && !answer.envelope.sessionId.empty()) sessionId_ = answer.envelope.sessionId;
  return std::move(answer.answer);
}

RtcValue ClientModule::Execute(const RtcCall& call) {
  return Accept(Send(Encode(call)));
}

}  // namespace ward::mgmt

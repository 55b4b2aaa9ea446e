/*
 * Tests the encrypted RPC transport end to end: ClientModule calls over TLS-PSK HTTP to a real
 * Endpoint on a loopback port, with raw httplib clients for bodies the module would never send.
 * Helpers build client settings, an echoing handler that also reports session ids and throws on
 * request, and endpoint options with a short keep-alive. DroppingServer is a hand-written server
 * that answers the first request on a connection and drops the second, for testing resends. The
 * tests cover settings defaults, key derivation, compression, server-issued sessions, refusals and
 * HTTP errors, the bound on the session table, concurrency, and how Stop treats idle and busy
 * connections.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>

#include "mgmt/Endpoint.h"
#include "mgmt/Transport.h"

using namespace ward::mgmt;
using ward::platform::AnsiString;

namespace {

TransportSettings To(int port, CompressionLevel compression = CompressionLevel::None,
                     const std::string& key = "kettlewhisper") {
  // The key is set explicitly so the program setting in the environment cannot change which key
  // the client uses.
  auto s = TransportSettings::ForCommandLine("127.0.0.1", static_cast<uint32_t>(port));
  s.Compression = compression;
  s.SecureKey = key;
  return s;
}

// An endpoint whose "Echo" answers its "text" parameter and whose "Whoami" answers the session id.
CallHandler EchoHandler() {
  // Unknown names answer null; Fail and FailBadText throw inside the handler, so the endpoint must
  // turn the exception into an answer.
  return [](Session& s, const RtcCall& c) -> RtcValue {
    if (c.Name() == "Echo") return *c.Find("text");
    if (c.Name() == "Whoami") return RtcValue::WideString(s.Id());
    if (c.Name() == "Fail") throw std::runtime_error("Disk full.");
    // The byte 0xFF never occurs in valid UTF-8, so this failure text cannot be sent as it is.
    if (c.Name() == "FailBadText") throw std::runtime_error("bad \xFF byte");
    return RtcValue();
  };
}

EndpointOptions Quick(const std::string& key = "kettlewhisper") {
  EndpointOptions o;
  o.SecureKey = key;
  // A one-second keep-alive keeps Stop and endpoint teardown short while a client still holds a
  // connection.
  o.KeepAliveTimeoutSeconds = 1;
  return o;
}

// A raw PSK client for posting bodies the client module would never send.
struct RawClient {
  Psk psk;
  httplib::SSLClient cli;
  RawClient(int port, const std::string& key = "kettlewhisper")
      : psk(DerivePsk(key)), cli("127.0.0.1", port) {
    // The context is given psk's address, so psk is declared before cli and lives as long as it
    // does.
    SetupClientContext(*cli.ssl_context(), &psk);
    // The handshake authenticates with the pre-shared key, not with a server certificate.
    cli.enable_server_certificate_verification(false);
  }
};

// A bare TLS-PSK HTTP server that answers the first call on a connection and drops the connection on
// the second one without answering, as a server that closes a kept-alive connection just as the
// client reuses it. Every call is counted.
class DroppingServer {
 public:
  DroppingServer() : psk_(DerivePsk("kettlewhisper")), ctx_(SSL_CTX_new(TLS_server_method()), &SSL_CTX_free) {
    SetupServerContext(*ctx_, &psk_);
    // Bound to loopback with a zeroed port, so the system picks a free one, which getsockname
    // reads back.
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 8);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  // shutdown makes the blocked accept in Serve fail so that it returns; without it join would wait
  // forever.
  ~DroppingServer() {
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }
  int Port() const { return port_; }
  int Requests() const { return requests_; }

 private:
  void Serve() {
    for (;;) {
      // One connection at a time: the next accept waits until this connection's requests are done.
      const int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      std::unique_ptr<SSL, decltype(&SSL_free)> ssl(SSL_new(ctx_.get()), &SSL_free);
      SSL_set_fd(ssl.get(), c);
      if (SSL_accept(ssl.get()) == 1) {
        // Counts requests on this connection from 0: request 0 is answered, request 1 is counted
        // and then dropped by closing the socket.
        for (int onThisConnection = 0;; ++onThisConnection) {
          std::string body;
          if (!ReadRequest(ssl.get(), body)) break;
          ++requests_;
          if (onThisConnection == 1) break;  // drop it, unanswered
          // The answer carries the running request count, so a client sees which request reached
          // it: after a resend the second call gets 3.
          const std::string answer = EncodeAnswer(RtcValue::Integer(requests_), {"s", false});
          const std::string head =
              "HTTP/1.1 200 OK\r\nContent-Type: application/x-wardmere-rtc\r\nContent-Length: " +
              std::to_string(answer.size()) + "\r\n\r\n";
          SSL_write(ssl.get(), (head + answer).data(), static_cast<int>(head.size() + answer.size()));
        }
      }
      ::close(c);
    }
  }
  static bool ReadRequest(SSL* ssl, std::string& body) {
    std::string in;
    char buf[4096];
    size_t headEnd;
    // Reads until the blank line that ends the headers; headEnd is the offset of that blank line's
    // first CR.
    while ((headEnd = in.find("\r\n\r\n")) == std::string::npos) {
      const int n = SSL_read(ssl, buf, sizeof buf);
      if (n <= 0) return false;
      in.append(buf, static_cast<size_t>(n));
    }
    const auto cl = in.find("Content-Length: ");
    // cl + 16 skips the 16 characters of the header name and its space, and stoul stops at the CR
    // after the digits; without the header the body is empty.
    const size_t length = cl == std::string::npos ? 0 : std::stoul(in.substr(cl + 16));
    // The body starts 4 bytes after headEnd, past the CRLFCRLF.
    while (in.size() < headEnd + 4 + length) {
      const int n = SSL_read(ssl, buf, sizeof buf);
      if (n <= 0) return false;
      in.append(buf, static_cast<size_t>(n));
    }
    body = in.substr(headEnd + 4);
    return true;
  }

  Psk psk_;
  std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> ctx_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<int> requests_{0};
  std::thread thread_;
};

}  // namespace

TEST(Transport, SettingsFactoriesGiveEachProgramItsColumn) {
  // The two factories differ: the console reconnects on a lost connection, compresses Fast and
  // syncs events, and the command line does none of these.
  const auto console = TransportSettings::ForConsole();
  EXPECT_EQ(console.ServerAddr, "127.0.0.1");
  EXPECT_EQ(console.ServerPort, 44380u);
  EXPECT_TRUE(console.AutoConnect);
  EXPECT_TRUE(console.ReconnectOn.ConnectLost);
  EXPECT_EQ(console.ModuleFileName, "/sshdmgr");
  EXPECT_EQ(console.EncryptionKey, 16);
  EXPECT_TRUE(console.ForceEncryption);
  EXPECT_TRUE(console.AutoSessions);
  EXPECT_EQ(console.Compression, CompressionLevel::Fast);
  EXPECT_TRUE(console.AutoSyncEvents);

  const auto cli = TransportSettings::ForCommandLine("srv", 2222);
  EXPECT_EQ(cli.ServerAddr, "srv");
  EXPECT_EQ(cli.ServerPort, 2222u);
  EXPECT_TRUE(cli.AutoConnect);
  EXPECT_FALSE(cli.ReconnectOn.ConnectLost);
  EXPECT_EQ(cli.ModuleFileName, "/sshdmgr");
  EXPECT_TRUE(cli.ForceEncryption);
  EXPECT_TRUE(cli.AutoSessions);
  EXPECT_EQ(cli.Compression, CompressionLevel::None);
  EXPECT_FALSE(cli.AutoSyncEvents);

  // The secure key comes from the program setting, default "kettlewhisper".
  const std::string saved = std::getenv("WARDMERE_SECURE_KEY") ? std::getenv("WARDMERE_SECURE_KEY") : "";
  ::setenv("WARDMERE_SECURE_KEY", "othersecret", 1);
  // The environment value overrides the default key for settings created after it is set.
  EXPECT_EQ(TransportSettings::ForConsole().SecureKey, "othersecret");
  ::unsetenv("WARDMERE_SECURE_KEY");
  ::setenv("WARDMERE_SETTINGS_FILE", "/nonexistent/wardmere.conf", 1);
  // A settings file that does not exist leaves the built-in default key.
  EXPECT_EQ(TransportSettings::ForCommandLine("h").SecureKey, "kettlewhisper");
  ::unsetenv("WARDMERE_SETTINGS_FILE");
  ::setenv("WARDMERE_SECURE_KEY", saved.c_str(), 1);

  // Nothing travels unencrypted.
  auto plain = TransportSettings::ForConsole();
  plain.ForceEncryption = false;
  // The ClientModule constructor rejects the settings itself: encryption off throws, and so does a
  // key size of 8 where the console uses 16.
  EXPECT_THROW(ClientModule{plain}, MgmtError);
  auto weak = TransportSettings::ForConsole();
  weak.EncryptionKey = 8;
  EXPECT_THROW(ClientModule{weak}, MgmtError);
}

TEST(Transport, PskDerivationDependsOnTheKey) {
  // Derivation is deterministic and changes with the case of a single character; the empty key
  // also gives a different result.
  EXPECT_EQ(DerivePsk("kettlewhisper"), DerivePsk("kettlewhisper"));
  EXPECT_NE(DerivePsk("kettlewhisper"), DerivePsk("kettlewhispeR"));
  EXPECT_NE(DerivePsk(""), DerivePsk("kettlewhisper"));
}

TEST(Transport, CallsRoundTripWithAndWithoutCompression) {
  Endpoint ep(EchoHandler(), Quick());
  const int port = ep.Bind("127.0.0.1", 0);
  ASSERT_GT(port, 0);
  ep.Start();

  std::string xml;
  // Builds about 296000 bytes of repetitive XML, 20000 lines of 14 or 15 bytes each, which Fast
  // compression must shrink more than tenfold.
  for (int i = 0; i < 20000; ++i) xml += "<Item n=\"" + std::to_string(i % 50) + "\"/>\n";
  // Each level gets its own module and its own connection.
  for (auto level : {CompressionLevel::None, CompressionLevel::Fast}) {
    ClientModule cm(To(port, level));
    RtcCall echo("Echo");
    echo.SetByteString("text", AnsiString{xml});
    const RtcValue answer = cm.Execute(echo);
    ASSERT_EQ(answer.Kind(), RtcKind::String);
    EXPECT_EQ(answer.AsByteString().bytes, xml);
    // The request travels compressed only when asked, and the answer follows the request.
    if (level == CompressionLevel::Fast) {
      // Compressed, the request and the answer must each stay under a tenth of the XML, about
      // 29600 bytes.
      EXPECT_LT(cm.LastRequestBytes() * 10, xml.size());
      EXPECT_LT(cm.LastAnswerBytes() * 10, xml.size());
    } else {
      // Uncompressed, framing makes both messages slightly larger than the XML itself.
      EXPECT_GT(cm.LastRequestBytes(), xml.size());
      EXPECT_GT(cm.LastAnswerBytes(), xml.size());
    }
    // A handler exception comes back as an Exception answer carrying its message, not as a
    // transport error.
    const RtcValue fail = cm.Execute(RtcCall("Fail"));
    ASSERT_EQ(fail.Kind(), RtcKind::Exception);
    EXPECT_EQ(fail.ExceptionText(), "Disk full.");
    // A failure text that cannot travel as UTF-8 still gives the client an answer.
    EXPECT_EQ(cm.Execute(RtcCall("FailBadText")).ExceptionText(), "The server could not encode its answer.");
  }
}

TEST(Transport, ServerIssuedSessionIsKeptAcrossCalls) {
  Endpoint ep(EchoHandler(), Quick());
  const int port = ep.Bind("127.0.0.1", 0);
  ep.Start();
  ClientModule a(To(port)), b(To(port));
  // No id until the first answer brings the one the server issued.
  EXPECT_EQ(a.SessionId(), "");
  const std::string first = a.Execute(RtcCall("Whoami")).AsWideString();
  EXPECT_EQ(first.size(), 32u);
  EXPECT_EQ(a.SessionId(), first);
  EXPECT_EQ(a.Execute(RtcCall("Whoami")).AsWideString(), first);
  EXPECT_NE(b.Execute(RtcCall("Whoami")).AsWideString(), first);
  // Only a and b hold sessions at this point.
  EXPECT_EQ(ep.SessionCount(), 2u);

  // Without automatic sessions every call starts a new one.
  auto s = To(port);
  s.AutoSessions = false;
  ClientModule c(s);
  // Each call is given a new session, and the client stores no id.
  EXPECT_NE(c.Execute(RtcCall("Whoami")).AsWideString(), c.Execute(RtcCall("Whoami")).AsWideString());
  EXPECT_EQ(c.SessionId(), "");

  // Disconnect forgets the session; the server issues a new one.
  a.Disconnect();
  EXPECT_NE(a.Execute(RtcCall("Whoami")).AsWideString(), first);
}

TEST(Transport, UnknownSessionIdGetsAFreshSessionNotLoggedIn) {
  EndpointOptions o = Quick();
  std::atomic<bool> sawLoggedIn{false};
  Endpoint ep(
      [&](Session& s, const RtcCall& c) -> RtcValue {
        if (c.Name() == "Login") s.SetLoggedIn(true);
        if (c.Name() == "Check") sawLoggedIn = s.LoggedIn();
        return RtcValue::WideString(s.Id());
      },
      o);
  const int port = ep.Bind("127.0.0.1", 0);
  ep.Start();
  RawClient raw(port);
  const auto send = [&](const std::string& sid, const char* fn) {
    // The raw client puts the session id into the encoded call itself, so any id can be sent.
    auto res = raw.cli.Post("/sshdmgr", EncodeCall(RtcCall(fn), {sid, false}), "application/x-wardmere-rtc");
    EXPECT_TRUE(res && res->status == 200);
    return DecodeAnswer(res->body).answer.AsWideString();
  };
  const std::string sid = send("", "Login");
  send(sid, "Check");
  EXPECT_TRUE(sawLoggedIn);
  const std::string forged = "0123456789abcdef0123456789abcdef";
  // An id the server never issued is not adopted: the answer names a new session, on which Check
  // sees no login.
  EXPECT_NE(send(forged, "Check"), forged);
  EXPECT_FALSE(sawLoggedIn);
}

TEST(Transport, AnotherSecureKeyFailsTheHandshake) {
  std::atomic<int> handled{0};
  Endpoint ep(
      [&](Session&, const RtcCall&) {
        ++handled;
        return RtcValue::Boolean(true);
      },
      Quick("kettlewhisper"));
  const int port = ep.Bind("127.0.0.1", 0);
  ep.Start();
  ClientModule wrong(To(port, CompressionLevel::None, "kettlewhispex"));
  // Both an implicit connect and an explicit Connect fail in the handshake, and the handler never
  // runs.
  EXPECT_THROW(wrong.Execute(RtcCall("Login")), TransportError);
  EXPECT_THROW(wrong.Connect(), TransportError);
  EXPECT_EQ(handled, 0);
  ClientModule right(To(port));
  EXPECT_NO_THROW(right.Connect());
  EXPECT_TRUE(right.Execute(RtcCall("Login")).AsBoolean());
  EXPECT_EQ(handled, 1);
  // The same module follows a changed key at its next call.
  wrong.Settings().SecureKey = "kettlewhisper";
  EXPECT_TRUE(wrong.Execute(RtcCall("Login")).AsBoolean());
}

TEST(Transport, WhatIsTurnedAwayBeforeTheHandlerIsReported) {
  std::mutex m;
  std::vector<std::string> refused;
  EndpointOptions o = Quick();
  // Workers call this concurrently, hence the mutex.
  o.OnRefused = [&](const std::string& peer, const std::string& why) {
    std::lock_guard lk(m);
    refused.push_back(peer + ": " + why);
  };
  std::atomic<int> handled{0};
  Endpoint ep(
      [&](Session&, const RtcCall&) {
        ++handled;
        return RtcValue::Boolean(true);
      },
      o);
  const int port = ep.Bind("127.0.0.1", 0);
  ep.Start();
  ClientModule right(To(port));
  EXPECT_TRUE(right.Execute(RtcCall("Login")).AsBoolean());
  ClientModule wrong(To(port, CompressionLevel::None, "kettlewhispex"));
  EXPECT_THROW(wrong.Execute(RtcCall("Login")), TransportError);
  // The garbage body and the wrong path are posted raw, since ClientModule only sends encoded
  // calls.
  RawClient raw(port);
  const auto garbage = raw.cli.Post("/sshdmgr", "not a message", "application/x-wardmere-rtc");
  ASSERT_TRUE(garbage);
  EXPECT_EQ(garbage->status, 400);
  const auto elsewhere = raw.cli.Post("/other", "x", "text/plain");
  ASSERT_TRUE(elsewhere);
  EXPECT_EQ(elsewhere->status, 404);
  right.Disconnect();
  raw.cli.stop();
  ep.Stop();  // every connection has ended: its report is in
  EXPECT_EQ(handled, 1);
  std::lock_guard lk(m);
  // Workers report as they finish, so the order is not fixed.
  std::sort(refused.begin(), refused.end());
  // Three refusals, from the wrong-key handshake, the malformed body and the 404; the successful
  // Login is not reported. Sorting gives this order because "H" and "M" sort before lower-case
  // "t".
  ASSERT_EQ(refused.size(), 3u) << ::testing::PrintToString(refused);
  EXPECT_EQ(refused[0], "127.0.0.1: HTTP 404 for POST /other");
  EXPECT_TRUE(refused[1].starts_with("127.0.0.1: Malformed message")) << refused[1];
  EXPECT_TRUE(refused[2].starts_with("127.0.0.1: the connection ended without completing its TLS handshake"))
      << refused[2];
}

TEST(Transport, ClientRefusesACertificateServer) {
  // A server that does not know the key but offers a certificate must not be accepted.
  using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
  using CertPtr = std::unique_ptr<X509, decltype(&X509_free)>;
  KeyPtr key(EVP_RSA_gen(2048), &EVP_PKEY_free);
  CertPtr cert(X509_new(), &X509_free);
  // X509 version numbers count from zero, so 2 marks a version 3 certificate.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), 0);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600);
  X509_set_pubkey(cert.get(), key.get());
  X509_NAME_add_entry_by_txt(X509_get_subject_name(cert.get()), "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  X509_set_issuer_name(cert.get(), X509_get_subject_name(cert.get()));
  X509_sign(cert.get(), key.get(), EVP_sha256());
  httplib::SSLServer impostor(cert.get(), key.get());
  ASSERT_TRUE(impostor.is_valid());
  std::atomic<int> handled{0};
  // Answers true to anything, so a handled count of zero shows the client never sent its request.
  impostor.Post("/sshdmgr", [&](const httplib::Request&, httplib::Response& res) {
    ++handled;
    res.set_content(EncodeAnswer(RtcValue::Boolean(true), {}), "application/x-wardmere-rtc");
  });
  const int port = impostor.bind_to_any_port("127.0.0.1");
  std::thread t([&] { impostor.listen_after_bind(); });
  while (!impostor.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ClientModule cm(To(port));
  EXPECT_THROW(cm.Execute(RtcCall("Login")), TransportError);
  EXPECT_EQ(handled, 0);
  impostor.stop();
  t.join();
}

TEST(Transport, BadRequestsGetHttpErrors) {
  EndpointOptions o = Quick();
  // The 5000-byte body is over this limit and the 8 MiB one (8 << 20) is far over it.
  o.MaxBodyBytes = 4096;
  std::atomic<int> handled{0};
  Endpoint ep(
      [&](Session&, const RtcCall&) {
        ++handled;
        return RtcValue();
      },
      o);
  const int port = ep.Bind("127.0.0.1", 0);
  ep.Start();
  RawClient raw(port);
  const struct {
    const char* what;
    std::string path, body;
    int status;
  } cases[] = {
      {"garbage body", "/sshdmgr", "hello", 400},
      {"answer instead of a call", "/sshdmgr", EncodeAnswer(RtcValue::Boolean(true), {}), 400},
      {"body over the limit", "/sshdmgr", std::string(5000, 'x'), 413},
      // Still being sent when the answer goes out: the peer must read the 413, not a reset.
      {"body far over the limit", "/sshdmgr", std::string(8 << 20, 'x'), 413},
      {"other path", "/other", EncodeCall(RtcCall("GetConf"), {}), 404},
  };
  for (const auto& c : cases) {
    auto res = raw.cli.Post(c.path, c.body, "application/x-wardmere-rtc");
    ASSERT_TRUE(res) << c.what;
    EXPECT_EQ(res->status, c.status) << c.what;
  }
  // None of the bad requests reached the handler.
  EXPECT_EQ(handled, 0);
  // The client module reports an HTTP error as a call that got no answer.
  ClientModule cm(To(port));
  RtcCall big("SetConf");
  big.SetByteString("ConfXML", AnsiString{std::string(5000, 'x')});
  // A 413 reaches the ClientModule caller as a TransportError, not as an answer.
  EXPECT_THROW(cm.Execute(big), TransportError);
}

TEST(Transport, NoServerMeansNoAnswer) {
  int port;
  {
    Endpoint ep(EchoHandler(), Quick());
    port = ep.Bind("127.0.0.1", 0);
    ep.Start();
    ClientModule cm(To(port));
    EXPECT_NO_THROW(cm.Execute(RtcCall("Whoami")));
  }
  // The endpoint was destroyed at the end of the block, so nothing listens on the same port now.
  ClientModule cm(To(port));
  EXPECT_THROW(cm.Execute(RtcCall("Whoami")), TransportError);
  // 70000 is beyond the 16-bit port range, and it also fails as a transport error.
  cm.Settings().ServerPort = 70000;
  EXPECT_THROW(cm.Execute(RtcCall("Whoami")), TransportError);
  // With AutoConnect off a call needs Connect() first.
  auto s = To(port);
  s.AutoConnect = false;
  ClientModule manual(s);
  // Without AutoConnect and without a prior Connect, the call fails instead of opening a
  // connection.
  EXPECT_THROW(manual.Execute(RtcCall("Whoami")), TransportError);
}

TEST(Transport, BindingAPortInUseFails) {
  Endpoint a(EchoHandler(), Quick());
  const int port = a.Bind("127.0.0.1", 0);
  Endpoint b(EchoHandler(), Quick());
  // The port is already taken, and Bind throws rather than returning a port.
  EXPECT_THROW(b.Bind("127.0.0.1", port), MgmtError);
}

TEST(Transport, ManyClientsAtOnceEachKeepTheirSession) {
  EndpointOptions o = Quick();
  // Twelve clients share four workers.
  o.Threads = o.MaxThreads = 4;  // fewer workers than clients: connections queue and are still served
  Endpoint ep(EchoHandler(), o);
  const int port = ep.Bind("127.0.0.1", 0);
  ep.Start();
  constexpr int kClients = 12, kCalls = 25;
  std::vector<std::string> sessions(kClients);
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kClients; ++i)
    threads.emplace_back([&, i] {
      // Odd-numbered clients compress and even ones do not, so both paths run at once.
      ClientModule cm(To(port, i % 2 ? CompressionLevel::Fast : CompressionLevel::None));
      for (int k = 0; k < kCalls; ++k) {
        RtcCall echo("Echo");
        const std::string text = "client " + std::to_string(i) + " call " + std::to_string(k);
        echo.SetWideString("text", text);
        try {
          // Each text names its client and call, so an answer crossed between sessions counts as
          // wrong, and so does any thrown error.
          if (cm.Execute(echo).AsWideString() != text) ++wrong;
        } catch (const MgmtError&) {
          ++wrong;
        }
      }
      sessions[i] = cm.SessionId();
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong, 0);
  // Twelve distinct ids, and the endpoint holds exactly that many sessions.
  EXPECT_EQ(std::set<std::string>(sessions.begin(), sessions.end()).size(), size_t{kClients});
  EXPECT_EQ(ep.SessionCount(), size_t{kClients});
}

// Connections that never start their handshake wait in the event loop, not on a worker; they must not
// lock a real caller out even with two workers.
TEST(Transport, SilentConnectionsDoNotLockCallersOut) {
  EndpointOptions o = Quick();
  o.Threads = 2;
  Endpoint ep(EchoHandler(), o);
  const int port = ep.Bind("127.0.0.1", 0);
  ep.Start();
  std::vector<int> silent;
  // 24 raw TCP connections that never send a byte, twelve for each of the two workers.
  for (int i = 0; i < 24; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    silent.push_back(fd);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // let the server take them all
  auto s = To(port);
  // Bounds the wait, so a locked-out caller fails within seconds instead of hanging.
  s.ConnectTimeoutSeconds = 3;
  ClientModule cm(s);
  RtcCall echo("Echo");
  echo.SetWideString("text", "still served");
  EXPECT_EQ(cm.Execute(echo).AsWideString(), "still served");
  for (int fd : silent) ::close(fd);
}

TEST(Transport, SessionTableIsBounded) {
  EndpointOptions o = Quick();
  o.MaxSessions = 3;
  Endpoint ep(EchoHandler(), o);
  const int port = ep.Bind("127.0.0.1", 0);
  ep.Start();
  auto s = To(port);
  s.AutoSessions = false;  // every call opens a session
  ClientModule cm(s);
  for (int i = 0; i < 10; ++i) cm.Execute(RtcCall("Whoami"));
  // Ten sessions were created, and only three remain.
  EXPECT_EQ(ep.SessionCount(), 3u);
}

TEST(Transport, AFloodOfNewSessionsDoesNotDropALoggedInOne) {
  EndpointOptions o = Quick();
  o.MaxSessions = 3;
  Endpoint ep(
      [](Session& s, const RtcCall& c) {
        if (c.Name() == "Login") s.SetLoggedIn(true);
        return RtcValue::WideString(s.Id());
      },
      o);
  const int port = ep.Bind("127.0.0.1", 0);
  ep.Start();
  ClientModule admin(To(port));
  const std::string id = admin.Execute(RtcCall("Login")).AsWideString();
  auto s = To(port);
  s.AutoSessions = false;
  ClientModule flood(s);
  // Ten sessions without a login, against a limit of three.
  for (int i = 0; i < 10; ++i) flood.Execute(RtcCall("Whoami"));
  EXPECT_EQ(ep.SessionCount(), 3u);
  // The logged-in session survives the flood and keeps its id.
  EXPECT_EQ(admin.Execute(RtcCall("Whoami")).AsWideString(), id);
}

TEST(Transport, StopEndsIdleConnectionsWithoutWaitingForKeepAlive) {
  EndpointOptions o = Quick();
  // Stop would have to wait this long if it did not end idle connections itself.
  o.KeepAliveTimeoutSeconds = 60;
  auto ep = std::make_unique<Endpoint>(EchoHandler(), o);
  const int port = ep->Bind("127.0.0.1", 0);
  ep->Start();
  std::vector<std::unique_ptr<ClientModule>> clients;
  for (int i = 0; i < 3; ++i) {
    clients.push_back(std::make_unique<ClientModule>(To(port)));
    clients.back()->Execute(RtcCall("Whoami"));  // each keeps its connection open
  }
  const auto start = std::chrono::steady_clock::now();
  ep->Stop();
  // A loose bound, but well under the 60-second keep-alive.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  ep.reset();
  // With the endpoint gone, the client's kept connection fails as a transport error.
  EXPECT_THROW(clients[0]->Execute(RtcCall("Whoami")), TransportError);
}

TEST(Transport, StopLetsACallInProgressAnswer) {
  std::atomic<bool> started{false};
  Endpoint ep(
      [&](Session&, const RtcCall&) {
        started = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return RtcValue::Boolean(true);
      },
      Quick());
  const int port = ep.Bind("127.0.0.1", 0);
  ep.Start();
  ClientModule cm(To(port));
  // Preset to an exception, so an answer that is never assigned fails the check below.
  RtcValue answer = RtcValue::Exception("no answer");
  std::thread caller([&] {
    try {
      answer = cm.Execute(RtcCall("Slow"));
    } catch (const MgmtError& e) {
      answer = RtcValue::Exception(e.what());
    }
  });
  while (!started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Stop is called during the handler's 300 ms sleep, yet the call must still receive its true
  // answer.
  ep.Stop();
  caller.join();
  ASSERT_EQ(answer.Kind(), RtcKind::Boolean)
      << (answer.Kind() == RtcKind::Exception ? answer.ExceptionText() : "");
  EXPECT_TRUE(answer.AsBoolean());
}

TEST(Transport, OnlyTheConsoleResendsOnALostConnection) {
  {
    DroppingServer srv;
    auto s = TransportSettings::ForConsole();
    s.ServerPort = static_cast<uint32_t>(srv.Port());
    s.SecureKey = "kettlewhisper";
    // Console settings reconnect on a lost connection.
    ClientModule console(s);
    EXPECT_EQ(console.Execute(RtcCall("GetLog")).AsInteger(), 1);
    // The second call is dropped on the kept-alive connection and sent again on a fresh one.
    EXPECT_EQ(console.Execute(RtcCall("GetLog")).AsInteger(), 3);
    // Requests 1 and 2 came on the first connection, and request 3 came on the fresh one.
    EXPECT_EQ(srv.Requests(), 3);
  }
  {
    DroppingServer srv;
    // Command-line settings do not reconnect, so the dropped second request becomes an error and
    // is not sent again.
    ClientModule cli(To(srv.Port()));
    EXPECT_EQ(cli.Execute(RtcCall("GetLog")).AsInteger(), 1);
    EXPECT_THROW(cli.Execute(RtcCall("GetLog")), TransportError);
    EXPECT_EQ(srv.Requests(), 2);
  }
}

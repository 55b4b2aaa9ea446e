#include "mgmt/Endpoint.h"

#include <httplib.h>

#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "platform/Digest.h"

namespace ward::mgmt {
namespace {

constexpr char kContentType[] = "application/x-wardmere-rtc";

// httplib routes by regular expression; the module name is a literal path.
std::string LiteralPattern(const std::string& path) {
  std::string out;
  for (char c : path) {
    if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

// httplib's fixed pool gives each connection a worker for as long as it is open. A client that connects
// and sends nothing holds its worker until the read time-out, so a handful of them would starve every
// real caller. This pool starts another worker whenever a connection would otherwise wait, up to a
// ceiling.
class GrowingPool final : public httplib::TaskQueue {
 public:
  GrowingPool(size_t ready, size_t ceiling) : ceiling_(std::max(ready, ceiling)) {
    std::lock_guard lock(mutex_);
    for (size_t i = 0; i < ready; ++i) AddWorker();
  }
  ~GrowingPool() override = default;

  void enqueue(std::function<void()> fn) override {
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(fn));
      if (idle_ < jobs_.size() && workers_.size() < ceiling_) AddWorker();
    }
    cond_.notify_one();
  }

  // httplib calls this once, from its accept loop after the loop has ended: no enqueue runs alongside.
  void shutdown() override {
    {
      std::lock_guard lock(mutex_);
      shutdown_ = true;
    }
    cond_.notify_all();
    for (auto& t : workers_) t.join();
  }

 private:
  void AddWorker() { workers_.emplace_back([this] { Work(); }); }

  void Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      ++idle_;
      cond_.wait(lock, [this] { return !jobs_.empty() || shutdown_; });
      --idle_;
      if (jobs_.empty()) return;  // shut down, nothing left to serve
      auto fn = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      fn();
      lock.lock();
    }
  }

  const size_t ceiling_;
  std::mutex mutex_;
  std::condition_variable cond_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> workers_;
  size_t idle_ = 0;
  bool shutdown_ = false;
};

}  // namespace

// Open connections are tracked by socket so that Stop() can end idle kept-alive ones at once instead of
// waiting for their keep-alive time. Each TLS connection carries a ConnEntry in its ex_data; OpenSSL
// frees it with the connection, before httplib closes the socket.
struct ConnEntry {
  Endpoint::Impl* impl;
  int fd;
  std::string peer;           // numeric address, for OnRefused
  bool handshakeDone = false;
};

struct Endpoint::Impl {
  CallHandler handler;
  EndpointOptions opt;
  Psk psk;
  std::unique_ptr<httplib::SSLServer> server;
  std::thread thread;
  std::atomic<bool> serving{false};
  std::mutex connLock;
  mutable std::mutex sessionsLock;
  std::unordered_map<std::string, std::shared_ptr<Session>> sessions;

  // A connection is busy from the moment a request has been read until its answer is written.
  struct Conn {
    std::string peer;
    bool busy = false;
  };
  std::map<int, Conn> connections;
  std::map<std::string, int> byPeer;

  void Track(int fd) {
    std::lock_guard lk(connLock);
    const std::string peer = PeerOf(fd);
    connections[fd] = Conn{peer, false};
    if (!peer.empty()) byPeer[peer] = fd;
  }
  void Untrack(int fd) {
    std::lock_guard lk(connLock);
    if (auto it = connections.find(fd); it != connections.end()) {
      if (auto p = byPeer.find(it->second.peer); p != byPeer.end() && p->second == fd) byPeer.erase(p);
      connections.erase(it);
    }
  }
  void SetBusy(const httplib::Request& req, bool busy) {
    std::lock_guard lk(connLock);
    if (auto p = byPeer.find(req.remote_addr + "|" + std::to_string(req.remote_port)); p != byPeer.end())
      connections[p->second].busy = busy;
  }
  // Ends reading on every idle connection so that its worker lets go at once; a busy one is ended once
  // its answer is out.
  void EndIdleReads() {
    std::lock_guard lk(connLock);
    for (const auto& [fd, conn] : connections)
      if (!conn.busy) ::shutdown(fd, SHUT_RD);
  }
  // The peer as httplib names it in Request::remote_addr and remote_port.
  static std::string PeerOf(int fd) {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return {};
    char host[NI_MAXHOST], serv[NI_MAXSERV];
    if (getnameinfo(reinterpret_cast<sockaddr*>(&addr), len, host, sizeof host, serv, sizeof serv,
                    NI_NUMERICHOST | NI_NUMERICSERV) != 0)
      return {};
    return std::string(host) + "|" + serv;
  }

  std::shared_ptr<Session> SessionFor(const std::string& id);
  void Serve(const httplib::Request& req, httplib::Response& res);
};

std::shared_ptr<Session> Endpoint::Impl::SessionFor(const std::string& id) {
  const auto now = std::chrono::steady_clock::now();
  std::lock_guard lk(sessionsLock);
  if (!id.empty()) {
    if (auto it = sessions.find(id); it != sessions.end()) {
      it->second->lastUsed_ = now;
      return it->second;
    }
  }
  // An unknown id (expired, or from before a restart) gets a fresh session, not logged in.
  std::erase_if(sessions, [&](const auto& kv) { return now - kv.second->lastUsed_ > opt.SessionIdleTimeout; });
  // The least recently used session goes, but one that is logged in only when all are: anyone who can
  // complete a handshake can open fresh sessions, and a flood of them must not log the administrator out.
  while (!sessions.empty() && sessions.size() >= opt.MaxSessions) {
    auto victim = sessions.begin();
    for (auto it = sessions.begin(); it != sessions.end(); ++it) {
      const bool in = it->second->LoggedIn(), victimIn = victim->second->LoggedIn();
      if (in != victimIn ? !in : it->second->lastUsed_ < victim->second->lastUsed_) victim = it;
    }
    sessions.erase(victim);  // a call still running on it keeps its own reference
  }
  std::string newId;
  do newId = platform::HexLower(platform::RandomBytes(16));
  while (sessions.count(newId));
  auto s = std::make_shared<Session>(newId);
  sessions.emplace(newId, s);
  return s;
}

void Endpoint::Impl::Serve(const httplib::Request& req, httplib::Response& res) {
  DecodedCall in;
  try {
    in = DecodeCall(req.body, opt.Limits);
  } catch (const DecodeError& e) {
    res.status = 400;
    res.set_content(e.what(), "text/plain");
    if (opt.OnRefused) opt.OnRefused(req.remote_addr, e.what());
    return;
  }
  const auto session = SessionFor(in.envelope.sessionId);
  RtcValue answer;
  {
    std::lock_guard lk(session->lock_);
    session->remoteAddr_ = req.remote_addr;
    try {
      answer = handler(*session, in.call);
    } catch (const std::exception& e) {
      answer = RtcValue::Exception(e.what());
    } catch (...) {
      answer = RtcValue::Exception("Internal server error.");
    }
  }
  const Envelope out{session->Id(), in.envelope.compressed};
  std::string body;
  try {
    body = EncodeAnswer(answer, out);
  } catch (const std::exception&) {
    // For example a handler's error text that is not UTF-8.
    body = EncodeAnswer(RtcValue::Exception("The server could not encode its answer."), out);
  }
  res.set_content(body, kContentType);
}

namespace {

void FreeConnEntry(void*, void* ptr, CRYPTO_EX_DATA*, int, long, void*) {
  if (!ptr) return;
  std::unique_ptr<ConnEntry> entry(static_cast<ConnEntry*>(ptr));
  if (!entry->handshakeDone && entry->impl->opt.OnRefused)
    entry->impl->opt.OnRefused(entry->peer,
                               "the connection ended without completing its TLS handshake (another secure key, "
                               "or not a management client)");
  entry->impl->Untrack(entry->fd);
}

int ConnIndex() {
  static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, FreeConnEntry);
  return index;
}

int ImplIndex() {
  static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return index;
}

void OnTlsState(const SSL* constSsl, int where, int) {
  SSL* ssl = const_cast<SSL*>(constSsl);
  if (where & SSL_CB_HANDSHAKE_DONE) {
    if (auto* entry = static_cast<ConnEntry*>(SSL_get_ex_data(ssl, ConnIndex()))) entry->handshakeDone = true;
    return;
  }
  if (!(where & SSL_CB_HANDSHAKE_START)) return;
  if (SSL_get_ex_data(ssl, ConnIndex())) return;
  auto* impl = static_cast<Endpoint::Impl*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), ImplIndex()));
  const int fd = SSL_get_fd(ssl);
  if (!impl || fd < 0) return;
  const std::string peer = Endpoint::Impl::PeerOf(fd);
  auto entry = std::make_unique<ConnEntry>(ConnEntry{impl, fd, peer.substr(0, peer.find('|')), false});
  impl->Track(fd);
  if (SSL_set_ex_data(ssl, ConnIndex(), entry.get()) == 1)
    entry.release();  // owned by the connection now, freed by FreeConnEntry
  else
    impl->Untrack(fd);
}

}  // namespace

Endpoint::Endpoint(CallHandler handler, EndpointOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->handler = std::move(handler);
  impl_->opt = std::move(options);
  impl_->psk = DerivePsk(impl_->opt.SecureKey);
  Impl* impl = impl_.get();
  impl_->server = std::make_unique<httplib::SSLServer>(
      [impl](SSL_CTX& ctx) {
        if (!SetupServerContext(ctx, &impl->psk) || SSL_CTX_set_ex_data(&ctx, ImplIndex(), impl) != 1) return false;
        SSL_CTX_set_info_callback(&ctx, OnTlsState);
        return true;
      });
  if (!impl_->server->is_valid()) throw MgmtError("Cannot set up the management endpoint's TLS context.");
  auto& srv = *impl_->server;
  const auto& o = impl_->opt;
  // SO_REUSEADDR only: httplib's default SO_REUSEPORT would let a second process bind the same port and
  // take over part of the administration traffic.
  srv.set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  srv.set_tcp_nodelay(true);  // a call is one small request and one small answer
  srv.set_payload_max_length(o.MaxBodyBytes);
  srv.set_keep_alive_max_count(o.KeepAliveMaxCount);
  srv.set_keep_alive_timeout(o.KeepAliveTimeoutSeconds);
  srv.set_read_timeout(o.ReadTimeoutSeconds);
  srv.set_write_timeout(o.ReadTimeoutSeconds);
  const size_t threads = o.Threads ? o.Threads : 1;
  const size_t ceiling = std::max(threads, o.MaxThreads);
  // httplib owns and deletes the queue it gets from this factory.
  srv.new_task_queue = [threads, ceiling] { return new GrowingPool(threads, ceiling); };
  srv.set_pre_routing_handler([impl](const httplib::Request& req, httplib::Response&) {
    impl->SetBusy(req, true);
    return httplib::Server::HandlerResponse::Unhandled;
  });
  // httplib calls its logger once the answer has been written.
  srv.set_logger([impl](const httplib::Request& req, const httplib::Response& res) {
    impl->SetBusy(req, false);
    // A malformed message was reported where it was decoded; these never reach the module.
    if ((res.status == 404 || res.status == 413) && impl->opt.OnRefused)
      impl->opt.OnRefused(req.remote_addr, "HTTP " + std::to_string(res.status) + " for " + req.method + " " +
                                               req.path.substr(0, 80));
  });
  srv.Post(LiteralPattern(o.ModuleFileName),
           [impl](const httplib::Request& req, httplib::Response& res) { impl->Serve(req, res); });
}

Endpoint::~Endpoint() { Stop(); }

int Endpoint::Bind(const std::string& host, int port) {
  auto& srv = *impl_->server;
  if (port == 0) {
    port_ = srv.bind_to_any_port(host);
    if (port_ <= 0) throw MgmtError("Cannot bind the management endpoint to " + host + ".");
  } else {
    if (!srv.bind_to_port(host, port))
      throw MgmtError("Cannot bind the management endpoint to " + host + ":" + std::to_string(port) + ".");
    port_ = port;
  }
  return port_;
}

void Endpoint::Start() {
  if (impl_->thread.joinable()) return;
  httplib::SSLServer* srv = impl_->server.get();
  auto* serving = &impl_->serving;
  *serving = true;
  impl_->thread = std::thread([srv, serving] {
    srv->listen_after_bind();
    *serving = false;
  });
  // stop() before the loop has started would be lost; wait until it runs (or ended at once, unbound).
  while (!srv->is_running() && *serving) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void Endpoint::Run() {
  impl_->serving = true;
  impl_->server->listen_after_bind();
  impl_->serving = false;
}

void Endpoint::Stop() {
  impl_->server->stop();
  // The loop waits for its workers; a worker waits on its connection. Keep ending reads until the
  // loop is done, which also catches connections accepted just before the stop.
  while (impl_->serving) {
    impl_->EndIdleReads();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (impl_->thread.joinable()) impl_->thread.join();
}

size_t Endpoint::SessionCount() const {
  std::lock_guard lk(impl_->sessionsLock);
  return impl_->sessions.size();
}

}  // namespace ward::mgmt

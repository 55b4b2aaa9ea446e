/*
 * Serves management calls over TLS and HTTP/1.1, using one epoll thread plus a pool of worker
 * threads. The loop thread owns every connection and moves it through handshake, idle, reading,
 * busy while a worker runs the handler, writing the answer, and draining before close. Dispatch
 * hands each complete request to GrowingPool. The worker decodes the call, finds or creates the
 * session, runs the handler and encodes the answer. It then queues the answer in finished and
 * signals the eventfd, and TakeFinished on the loop thread writes it out. Deadlines, per-address
 * and total connection caps, and session eviction bound what peers can hold.
 */
#include "mgmt/Endpoint.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include "mgmt/MgmtError.h"
#include "platform/Digest.h"

namespace ward::mgmt {
namespace {

using Clock = std::chrono::steady_clock;

constexpr char kContentType[] = "application/x-wardmere-rtc";
// Request line and headers together; a management client sends a few hundred bytes.
constexpr size_t kMaxHeaderBytes = 16 * 1024;
constexpr char kHandshakeRefusal[] =
    "the connection ended without completing its TLS handshake (another secure key, or not a management "
    "client)";

// Handler calls run here. Only complete requests become jobs, so a worker is never held by a slow peer;
// another worker starts whenever every one is busy, up to a ceiling.
class GrowingPool {
 public:
  // The ceiling is raised to at least ready and at least 1, and at least one worker starts, so an
  // enqueued job always has a thread to run it.
  GrowingPool(size_t ready, size_t ceiling) : ceiling_(std::max<size_t>(1, std::max(ready, ceiling))) {
    std::lock_guard lock(mutex_);
    for (size_t i = 0; i < std::max<size_t>(1, ready); ++i) AddWorker();
  }
  ~GrowingPool() { Shutdown(); }

  void Enqueue(std::function<void()> fn) {
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(fn));
      // A worker is added when queued jobs outnumber idle workers. For example, with 2 idle
      // workers and 3 queued jobs, a new thread starts unless the ceiling is reached.
      if (idle_ < jobs_.size() && workers_.size() < ceiling_) AddWorker();
    }
    cond_.notify_one();
  }

  // Runs the jobs still queued, then ends the workers.
  void Shutdown() {
    {
      std::lock_guard lock(mutex_);
      shutdown_ = true;
    }
    cond_.notify_all();
    // Joined threads are no longer joinable, so a second Shutdown call from the destructor joins
    // nothing.
    for (auto& t : workers_)
      if (t.joinable()) t.join();
  }

 private:
  void AddWorker() {
    workers_.emplace_back([this] { Work(); });
  }

  void Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      ++idle_;
      // A worker takes any queued job before shutdown can end it, and returns only once the queue
      // is empty and shutdown_ is set.
      cond_.wait(lock, [this] { return !jobs_.empty() || shutdown_; });
      --idle_;
      if (jobs_.empty()) return;
      auto fn = std::move(jobs_.front());
      jobs_.pop_front();
      // The job runs without the lock so other workers and Enqueue can proceed meanwhile.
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

std::string NumericAddress(const sockaddr_storage& addr, socklen_t len) {
  char host[NI_MAXHOST];
  // On failure the address is empty, so all such peers share one per-address count.
  if (getnameinfo(reinterpret_cast<const sockaddr*>(&addr), len, host, sizeof host, nullptr, 0,
                  NI_NUMERICHOST) != 0)
    return {};
  return host;
}

// The largest listen backlog the system grants; a larger request is cut to it anyway.
int SystemBacklog() {
  std::ifstream in("/proc/sys/net/core/somaxconn");
  int v = 0;
  // Falls back to SOMAXCONN when the file is missing, unreadable or holds no positive number.
  if (in >> v && v > 0) return v;
  return SOMAXCONN;
}

// Every connection is a descriptor: raise the soft limit as far as the hard limit allows.
void RaiseDescriptorLimit() {
  rlimit rl{};
  if (getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur < rl.rlim_max) {
    rl.rlim_cur = rl.rlim_max;
    setrlimit(RLIMIT_NOFILE, &rl);
  }
}

std::string StatusLine(int status) {
  switch (status) {
    case 200:
      return "200 OK";
    case 400:
      return "400 Bad Request";
    case 404:
      return "404 Not Found";
    case 411:
      return "411 Length Required";
    case 413:
      return "413 Payload Too Large";
    case 431:
      return "431 Request Header Fields Too Large";
    default:
      return std::to_string(status) + " Error";
  }
}

std::string HttpResponse(int status, const std::string& body, const char* type, bool close, int keepAlive,
                         size_t maxCalls) {
  std::string out = "HTTP/1.1 " + StatusLine(status) + "\r\nContent-Type: " + type +
                    "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
  // The Keep-Alive header states the idle timeout in seconds and the call limit per connection,
  // the same values that WriteSome and Dispatch apply.
  if (close)
    out += "Connection: close\r\n";
  else
    out += "Connection: keep-alive\r\nKeep-Alive: timeout=" + std::to_string(keepAlive) +
           ", max=" + std::to_string(maxCalls) + "\r\n";
  out += "\r\n";
  out += body;
  return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  // std::tolower takes unsigned char values, hence the casts.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

struct Endpoint::Impl {
  // Draining: the last answer is out and the sending side closed; what the peer still sends (the rest
  // of a body refused from its headers) is read and dropped for a moment, so that closing does not
  // reset the connection before the peer has read the answer.
  enum class State { Handshake, Idle, Reading, Busy, Writing, Draining };

  struct Conn {
    // Ids start at 1 and only grow, so 0 stays free for the listener's epoll tag and for "none" in
    // AcceptAll. A worker that finishes after its connection closed cannot land on a reused id.
    uint64_t id = 0;
    int fd = -1;
    SSL* ssl = nullptr;
    std::string addr;
    State state = State::Handshake;
    // Its meaning depends on the state: handshake, request, keep-alive, write or drain timeout.
    // ExpireDeadlines closes the connection when it passes, unless the connection is busy.
    Clock::time_point deadline;
    Clock::time_point accepted;
    uint32_t events = 0;  // what epoll watches now
    std::string in;       // request bytes read and not yet served
    std::string out;      // answer bytes not yet written
    // How much of out has been written so far, since SSL_write may accept only part of it.
    size_t outPos = 0;
    // Number of requests dispatched on this connection, compared against KeepAliveMaxCount.
    size_t calls = 0;
    bool closeAfterWrite = false;
  };

  struct Request {
    std::string method, target, body;
    bool close = false;
  };

  struct Finished {
    uint64_t id;
    std::string response;
    bool close;
  };

  CallHandler handler;
  EndpointOptions opt;
  Psk psk;
  SSL_CTX* ctx = nullptr;
  int listenFd = -1, epollFd = -1, wakeFd = -1;
  std::thread thread;
  std::atomic<bool> stopRequested{false};
  std::atomic<bool> running{false};
  std::mutex runLock;
  std::condition_variable runCond;

  // Loop thread only.
  std::unordered_map<uint64_t, std::unique_ptr<Conn>> conns;
  // Open connections per peer address, checked against MaxConnectionsPerAddress.
  std::unordered_map<std::string, size_t> perAddress;
  // Records whether an address's cap was already reported, so a flood yields one OnRefused call
  // until its count drops below the cap.
  std::unordered_map<std::string, bool> capReported;
  uint64_t nextId = 1;
  bool acceptPaused = false;
  Clock::time_point acceptResume;

  std::mutex finishedLock;
  // Answers from workers, guarded by finishedLock and collected by the loop thread in
  // TakeFinished.
  std::vector<Finished> finished;
  std::unique_ptr<GrowingPool> pool;

  mutable std::mutex sessionsLock;
  // Used by workers through SessionFor and read by SessionCount from any thread, hence its own
  // lock.
  std::unordered_map<std::string, std::shared_ptr<Session>> sessions;

  ~Impl() {
    if (listenFd >= 0) ::close(listenFd);
    if (epollFd >= 0) ::close(epollFd);
    if (wakeFd >= 0) ::close(wakeFd);
    if (ctx) SSL_CTX_free(ctx);
  }

  void Refused(const std::string& peer, const std::string& why) const {
    if (opt.OnRefused) opt.OnRefused(peer, why);
  }

  void Wake() const {
    const uint64_t one = 1;
    // Adds one to the eventfd counter to wake epoll_wait; the loop reads the counter back to zero.
    [[maybe_unused]] auto n = ::write(wakeFd, &one, sizeof one);
  }

  // events 0 takes the connection out of the set altogether: epoll reports a hang-up even on an empty
  // mask, which would spin the loop while a handler runs.
  void Watch(Conn& c, uint32_t events) {
    if (c.events == events) return;
    epoll_event ev{};
    ev.events = events;
    ev.data.u64 = c.id;
    if (events == 0)
      epoll_ctl(epollFd, EPOLL_CTL_DEL, c.fd, nullptr);
    else
      epoll_ctl(epollFd, c.events == 0 ? EPOLL_CTL_ADD : EPOLL_CTL_MOD, c.fd, &ev);
    c.events = events;
  }

  void Close(uint64_t id) {
    auto it = conns.find(id);
    if (it == conns.end()) return;
    Conn& c = *it->second;
    // A connection closed before its handshake completed is reported here, whatever the reason for
    // closing.
    if (c.state == State::Handshake) Refused(c.addr, kHandshakeRefusal);
    if (c.events != 0) epoll_ctl(epollFd, EPOLL_CTL_DEL, c.fd, nullptr);
    SSL_free(c.ssl);
    ::close(c.fd);
    if (auto p = perAddress.find(c.addr); p != perAddress.end() && --p->second == 0) perAddress.erase(p);
    // The cap report is cleared once the address is back under its cap, so a later flood is
    // reported again.
    if (perAddress.count(c.addr) == 0 || perAddress[c.addr] < opt.MaxConnectionsPerAddress)
      capReported.erase(c.addr);
    conns.erase(it);
  }

  void AcceptAll();
  void OnEvent(uint64_t id, uint32_t events);
  void Advance(Conn& c);
  bool ReadSome(Conn& c);
  bool ParseRequest(Conn& c, Request& req, int& status, std::string& why);
  void Respond(Conn& c, int status, const std::string& text, bool close, bool headOnly = false);
  void Dispatch(Conn& c, Request req);
  void WriteSome(Conn& c);
  void TakeFinished();
  void ExpireDeadlines();
  void Loop();

  std::shared_ptr<Session> SessionFor(const std::string& id);
  std::string Serve(const std::string& body, const std::string& peer, bool close, int& status);
};

std::shared_ptr<Session> Endpoint::Impl::SessionFor(const std::string& id) {
  const auto now = Clock::now();
  std::lock_guard lk(sessionsLock);
  // An empty id never matches, so it always gets a new session.
  if (!id.empty()) {
    if (auto it = sessions.find(id); it != sessions.end()) {
      it->second->lastUsed_ = now;
      return it->second;
    }
  }
  // An unknown id (expired, or from before a restart) gets a fresh session, not logged in.
  std::erase_if(sessions,
                [&](const auto& kv) { return now - kv.second->lastUsed_ > opt.SessionIdleTimeout; });
  // The least recently used session goes, but one that is logged in only when all are: anyone who can
  // complete a handshake can open fresh sessions, and a flood of them must not log the administrator out.
  while (!sessions.empty() && sessions.size() >= opt.MaxSessions) {
    auto victim = sessions.begin();
    for (auto it = sessions.begin(); it != sessions.end(); ++it) {
      const bool in = it->second->LoggedIn(), victimIn = victim->second->LoggedIn();
      // Prefers a session that is not logged in over one that is, and among equals the one used
      // longest ago. With A logged in and last used at 10, and B not logged in and last used at
      // 20, B is evicted.
      if (in != victimIn ? !in : it->second->lastUsed_ < victim->second->lastUsed_) victim = it;
    }
    sessions.erase(victim);  // a call still running on it keeps its own reference
  }
  std::string newId;
  // 16 random bytes give a 32-character lowercase hex id, drawn again if it clashes with an
  // existing one.
  do newId = platform::HexLower(platform::RandomBytes(16));
  while (sessions.count(newId));
  auto s = std::make_shared<Session>(newId);
  sessions.emplace(newId, s);
  return s;
}

// Runs on a worker: the answer body for one call, or an error text with its status.
std::string Endpoint::Impl::Serve(const std::string& body, const std::string& peer, bool, int& status) {
  DecodedCall in;
  // A message that does not decode becomes a 400 with its reason, before any session is looked up
  // or created.
  try {
    in = DecodeCall(body, opt.Limits);
  } catch (const DecodeError& e) {
    status = 400;
    Refused(peer, e.what());
    return e.what();
  }
  const auto session = SessionFor(in.envelope.sessionId);
  RtcValue answer;
  {
    // Holding the session's lock runs calls on one session one at a time, even across connections.
    std::lock_guard lk(session->lock_);
    session->remoteAddr_ = peer;
    try {
      answer = handler(*session, in.call);
    } catch (const std::exception& e) {
      // Handler failures become Exception values answered with status 200, so the client receives
      // the text inside the protocol.
      answer = RtcValue::Exception(e.what());
    } catch (...) {
      answer = RtcValue::Exception("Internal server error.");
    }
  }
  // The answer carries the session's id, which is new if a session was just created, and uses the
  // same compression choice as the call.
  const Envelope out{session->Id(), in.envelope.compressed};
  status = 200;
  try {
    return EncodeAnswer(answer, out);
  } catch (const std::exception&) {
    // For example a handler's error text that is not UTF-8.
    return EncodeAnswer(RtcValue::Exception("The server could not encode its answer."), out);
  }
}

void Endpoint::Impl::AcceptAll() {
  if (acceptPaused) return;
  // At most 256 accepts per event, so a burst of connections cannot hold the loop away from other
  // work for long.
  for (int i = 0; i < 256; ++i) {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    const int fd =
        ::accept4(listenFd, reinterpret_cast<sockaddr*>(&addr), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        // Out of descriptors: stop taking connections for a moment instead of spinning on the listener.
        epoll_event ev{};
        ev.data.u64 = 0;
        // Modifying the listener to an empty mask silences it. ExpireDeadlines restores EPOLLIN
        // once acceptResume has passed.
        epoll_ctl(epollFd, EPOLL_CTL_MOD, listenFd, &ev);
        acceptPaused = true;
        acceptResume = Clock::now() + std::chrono::milliseconds(100);
      }
      // EAGAIN and any other error end this round, and the listener reports again while
      // connections are waiting.
      return;
    }
    const std::string peer = NumericAddress(addr, len);
    const auto held = perAddress.find(peer);
    // The cap is checked before any TLS work, so a capped address costs only an accept and a
    // close.
    if (held != perAddress.end() && held->second >= opt.MaxConnectionsPerAddress) {
      ::close(fd);
      if (!capReported[peer]) {
        capReported[peer] = true;
        Refused(peer, "more than " + std::to_string(opt.MaxConnectionsPerAddress) +
                          " connections at once from this address; further ones are closed");
      }
      continue;
    }
    if (conns.size() >= opt.MaxConnections) {
      // Make room by the oldest connection that has not even completed its handshake.
      uint64_t oldest = 0;
      Clock::time_point when = Clock::time_point::max();
      for (const auto& [id, c] : conns)
        if (c->state == State::Handshake && c->accepted < when) {
          when = c->accepted;
          oldest = id;
        }
      // No connection is still in handshake, so the new connection is closed rather than an
      // established one.
      if (oldest == 0) {
        ::close(fd);
        continue;
      }
      Close(oldest);
    }
    SSL* ssl = SSL_new(ctx);
    if (!ssl || SSL_set_fd(ssl, fd) != 1) {
      SSL_free(ssl);
      ::close(fd);
      continue;
    }
    SSL_set_accept_state(ssl);
    // Partial writes let WriteSome count what each SSL_write took. The moving-buffer mode permits
    // a retried write to pass a different pointer into c.out.
    SSL_set_mode(ssl, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    int yes = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);  // a call is one small request and answer
    ++perAddress[peer];
    auto c = std::make_unique<Conn>();
    c->id = nextId++;
    c->fd = fd;
    c->ssl = ssl;
    c->addr = peer;
    c->accepted = Clock::now();
    // New connections start in Handshake under the handshake timeout, and Advance drives the
    // handshake on each event.
    c->deadline = c->accepted + std::chrono::seconds(opt.HandshakeTimeoutSeconds);
    c->events = EPOLLIN;
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = c->id;
    epoll_ctl(epollFd, EPOLL_CTL_ADD, fd, &ev);
    conns.emplace(c->id, std::move(c));
  }
}

// Reads what the peer has sent; false when the connection is finished (closed or broken).
bool Endpoint::Impl::ReadSome(Conn& c) {
  char buf[16384];
  for (;;) {
    const int n = SSL_read(c.ssl, buf, sizeof buf);
    if (n > 0) {
      if (c.state == State::Idle) {
        c.state = State::Reading;
        c.deadline = Clock::now() + std::chrono::seconds(opt.RequestTimeoutSeconds);
      }
      // c.in keeps growing until SSL_read would block. The check after the append stops reading
      // once c.in exceeds one maximal body plus headers, which bounds memory per connection.
      c.in.append(buf, static_cast<size_t>(n));
      // Enough to judge the request; the rest waits until it has been served.
      if (c.in.size() > opt.MaxBodyBytes + kMaxHeaderBytes) return true;
      continue;
    }
    const int err = SSL_get_error(c.ssl, n);
    // The thread's OpenSSL error queue is cleared so a leftover entry cannot affect the next call
    // on any connection.
    ERR_clear_error();
    if (err == SSL_ERROR_WANT_READ) {
      Watch(c, EPOLLIN);
      return true;
    }
    if (err == SSL_ERROR_WANT_WRITE) {
      // TLS can need to write while reading, so the connection waits for writability instead.
      Watch(c, EPOLLOUT);
      return true;
    }
    // A clean close by the peer and any other error both end the connection.
    return false;
  }
}

// Looks for one whole request at the start of c.in. True when one was found (req filled) or when the
// request must be refused (status set); false when more bytes are needed.
bool Endpoint::Impl::ParseRequest(Conn& c, Request& req, int& status, std::string& why) {
  status = 0;
  const size_t end = c.in.find("\r\n\r\n");
  if (end == std::string::npos) {
    // No blank line has arrived yet; once the input passes 16 KiB without one, the headers can
    // never fit.
    if (c.in.size() > kMaxHeaderBytes) {
      status = 431;
      why = "request headers over " + std::to_string(kMaxHeaderBytes) + " bytes";
      return true;
    }
    return false;
  }
  if (end > kMaxHeaderBytes) {
    status = 431;
    why = "request headers over " + std::to_string(kMaxHeaderBytes) + " bytes";
    return true;
  }
  std::string_view head(c.in.data(), end);
  const size_t lineEnd = head.find("\r\n");
  std::string_view line = head.substr(0, lineEnd);
  const size_t sp1 = line.find(' '), sp2 = line.rfind(' ');
  // sp1 is the first space and sp2 the last, so the target is everything between them. A line with
  // a single space, or a version not starting with HTTP/1., is refused.
  if (sp1 == std::string_view::npos || sp2 == sp1 || !line.substr(sp2 + 1).starts_with("HTTP/1.")) {
    status = 400;
    why = "not an HTTP/1.1 request";
    return true;
  }
  req.method = std::string(line.substr(0, sp1));
  req.target = std::string(line.substr(sp1 + 1, sp2 - sp1 - 1));
  // HTTP/1.0 closes by default; a Connection header below can override either default.
  req.close = line.substr(sp2 + 1) == "HTTP/1.0";
  std::optional<size_t> length;
  size_t pos = lineEnd == std::string_view::npos ? head.size() : lineEnd + 2;
  while (pos < head.size()) {
    size_t next = head.find("\r\n", pos);
    if (next == std::string_view::npos) next = head.size();
    const std::string_view h = head.substr(pos, next - pos);
    // After the last line, next + 2 lands past head.size(), which ends the loop.
    pos = next + 2;
    const size_t colon = h.find(':');
    if (colon == std::string_view::npos) {
      status = 400;
      why = "a malformed header line";
      return true;
    }
    const std::string_view name = h.substr(0, colon), value = TrimBlanks(h.substr(colon + 1));
    if (EqualsNoCase(name, "Content-Length")) {
      // At most 18 digits keeps stoull inside 64 bits, and a repeated Content-Length must carry
      // the same value.
      if (value.empty() || value.size() > 18 ||
          value.find_first_not_of("0123456789") != std::string_view::npos ||
          (length && *length != std::stoull(std::string(value)))) {
        status = 400;
        why = "a malformed Content-Length";
        return true;
      }
      length = std::stoull(std::string(value));
    } else if (EqualsNoCase(name, "Transfer-Encoding")) {
      // Transfer codings such as chunked are not read, so such a request is refused with 411.
      status = 411;
      why = "a body without Content-Length";
      return true;
    } else if (EqualsNoCase(name, "Connection")) {
      if (EqualsNoCase(value, "close")) req.close = true;
      if (EqualsNoCase(value, "keep-alive")) req.close = false;
    }
  }
  const size_t bodyLen = length.value_or(0);
  // Refused from the headers alone: the peer need not send, nor the server wait for, the body.
  if (bodyLen > opt.MaxBodyBytes) {
    status = 413;
    why = "HTTP 413 for " + req.method + " " + req.target.substr(0, 80);
    return true;
  }
  // For POST /x with Content-Length 5, the body starts at end + 4, just after the blank line. With
  // fewer than 5 bytes there, the function waits for more input.
  if (c.in.size() - (end + 4) < bodyLen) return false;
  req.body = c.in.substr(end + 4, bodyLen);
  // Only this request is removed, so a pipelined request behind it stays in c.in for WriteSome to
  // pick up.
  c.in.erase(0, end + 4 + bodyLen);
  return true;
}

void Endpoint::Impl::Respond(Conn& c, int status, const std::string& text, bool close, bool headOnly) {
  c.out = HttpResponse(status, text, "text/plain", close, opt.KeepAliveTimeoutSeconds, opt.KeepAliveMaxCount);
  // Content-Length still names the size of the dropped body.
  if (headOnly) c.out.resize(c.out.size() - text.size());  // an answer to HEAD carries the headers only
  c.outPos = 0;
  c.closeAfterWrite = close;
  c.state = State::Writing;
  c.deadline = Clock::now() + std::chrono::seconds(opt.WriteTimeoutSeconds);
  WriteSome(c);
}

void Endpoint::Impl::Dispatch(Conn& c, Request req) {
  ++c.calls;
  // With KeepAliveMaxCount 100, the hundredth call on a connection is answered with Connection:
  // close. A stop in progress also forces close.
  const bool close = req.close || c.calls >= opt.KeepAliveMaxCount || stopRequested;
  // The query string is ignored; only a POST to exactly ModuleFileName reaches the handler.
  std::string path = req.target.substr(0, req.target.find('?'));
  if (req.method != "POST" || path != opt.ModuleFileName) {
    Refused(c.addr, "HTTP 404 for " + req.method + " " + req.target.substr(0, 80));
    Respond(c, 404, "Not Found", close, req.method == "HEAD");
    return;
  }
  c.state = State::Busy;
  // The connection leaves the epoll set while busy, so nothing is read and the hang-up spin
  // described at Watch cannot occur.
  Watch(c, 0);
  // The job captures the id and copied values rather than the Conn, because the connection may
  // close before the worker finishes. TakeFinished drops answers for ids no longer in conns.
  pool->Enqueue([this, id = c.id, peer = c.addr, body = std::move(req.body), close] {
    int status = 200;
    std::string answer = Serve(body, peer, close, status);
    std::string response = HttpResponse(status, answer, status == 200 ? kContentType : "text/plain", close,
                                        opt.KeepAliveTimeoutSeconds, opt.KeepAliveMaxCount);
    {
      std::lock_guard lk(finishedLock);
      finished.push_back({id, std::move(response), close});
    }
    Wake();
  });
}

void Endpoint::Impl::WriteSome(Conn& c) {
  while (c.outPos < c.out.size()) {
    // Each write is capped at 1 MiB so the length fits SSL_write's int parameter.
    const int n = SSL_write(c.ssl, c.out.data() + c.outPos,
                            static_cast<int>(std::min<size_t>(c.out.size() - c.outPos, 1 << 20)));
    if (n > 0) {
      c.outPos += static_cast<size_t>(n);
      continue;
    }
    const int err = SSL_get_error(c.ssl, n);
    ERR_clear_error();
    if (err == SSL_ERROR_WANT_WRITE) {
      Watch(c, EPOLLOUT);
      return;
    }
    if (err == SSL_ERROR_WANT_READ) {
      Watch(c, EPOLLIN);
      return;
    }
    Close(c.id);
    return;
  }
  c.out.clear();
  c.outPos = 0;
  if (c.closeAfterWrite || stopRequested) {
    // SSL_shutdown sends the TLS close notice. During a stop the connection then closes at once;
    // otherwise the write side is shut and the connection drains for two seconds.
    SSL_shutdown(c.ssl);
    if (stopRequested) return Close(c.id);
    ::shutdown(c.fd, SHUT_WR);
    c.state = State::Draining;
    c.deadline = Clock::now() + std::chrono::seconds(2);
    Watch(c, EPOLLIN);
    return;
  }
  c.state = State::Idle;
  c.deadline = Clock::now() + std::chrono::seconds(opt.KeepAliveTimeoutSeconds);
  Watch(c, EPOLLIN);
  // Bytes already in c.in raise no new epoll event, so a pipelined request is parsed now.
  if (!c.in.empty()) {  // a request that arrived right behind the last one
    c.state = State::Reading;
    c.deadline = Clock::now() + std::chrono::seconds(opt.RequestTimeoutSeconds);
    Advance(c);
  }
}

// Moves a connection on as far as the bytes at hand allow.
void Endpoint::Impl::Advance(Conn& c) {
  // Copied first because Close destroys c; every Close call below uses this copy.
  const uint64_t id = c.id;
  if (c.state == State::Draining) {
    char buf[65536];
    ssize_t n;
    // Raw recv below TLS after the shutdown, used only to discard bytes. The peer's close or a
    // real error closes the connection, while EAGAIN waits for more input or the drain deadline.
    while ((n = ::recv(c.fd, buf, sizeof buf, MSG_DONTWAIT)) > 0) {
    }
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) Close(id);
    return;
  }
  if (c.state == State::Handshake) {
    const int r = SSL_do_handshake(c.ssl);
    if (r != 1) {
      const int err = SSL_get_error(c.ssl, r);
      ERR_clear_error();
      if (err == SSL_ERROR_WANT_READ) return Watch(c, EPOLLIN);
      if (err == SSL_ERROR_WANT_WRITE) return Watch(c, EPOLLOUT);
      return Close(id);
    }
    // Falls through so a request sent with the last handshake bytes is read in this same call.
    c.state = State::Idle;
    // The first request is due soon after the handshake, as any later one.
    c.deadline = Clock::now() + std::chrono::seconds(opt.RequestTimeoutSeconds);
    Watch(c, EPOLLIN);
  }
  if (c.state == State::Writing) return WriteSome(c);
  if (c.state == State::Busy) return;
  if (!ReadSome(c)) {
    // A peer that closes with a request half sent gets nothing; one between requests just goes.
    return Close(id);
  }
  // An event with no new bytes leaves an idle connection on its keep-alive deadline.
  if (c.state == State::Idle && c.in.empty()) return;
  if (c.state == State::Idle) {
    c.state = State::Reading;
    c.deadline = Clock::now() + std::chrono::seconds(opt.RequestTimeoutSeconds);
  }
  Request req;
  int status = 0;
  std::string why;
  if (!ParseRequest(c, req, status, why)) return;
  if (status != 0) {
    Refused(c.addr, why);
    // The rest of the input is discarded, and the refusal closes the connection once it is
    // written.
    c.in.clear();
    return Respond(c, status, why, true);
  }
  Dispatch(c, std::move(req));
}

void Endpoint::Impl::OnEvent(uint64_t id, uint32_t) {
  auto it = conns.find(id);
  if (it == conns.end()) return;
  Advance(*it->second);
}

void Endpoint::Impl::TakeFinished() {
  std::vector<Finished> done;
  {
    std::lock_guard lk(finishedLock);
    // Swapping under the lock keeps workers from waiting while the answers are written.
    done.swap(finished);
  }
  for (auto& f : done) {
    auto it = conns.find(f.id);
    if (it == conns.end()) continue;
    Conn& c = *it->second;
    c.out = std::move(f.response);
    c.outPos = 0;
    c.closeAfterWrite = f.close;
    c.state = State::Writing;
    c.deadline = Clock::now() + std::chrono::seconds(opt.WriteTimeoutSeconds);
    WriteSome(c);
  }
}

void Endpoint::Impl::ExpireDeadlines() {
  const auto now = Clock::now();
  std::vector<uint64_t> expired;
  // Busy connections are skipped, so a long-running handler is never cut off. Ids are collected
  // first because Close erases entries from conns.
  for (const auto& [id, c] : conns)
    if (c->state != State::Busy && c->deadline <= now) expired.push_back(id);
  for (uint64_t id : expired) {
    Conn& c = *conns[id];
    if (c.state == State::Reading)
      Refused(c.addr, "the request was not complete within " + std::to_string(opt.RequestTimeoutSeconds) +
                          " seconds");
    else if (c.state == State::Writing)
      Refused(c.addr,
              "the answer was not taken within " + std::to_string(opt.WriteTimeoutSeconds) + " seconds");
    // Handshake timeouts are reported by Close itself, while idle and draining connections end
    // silently.
    Close(id);
  }
  if (acceptPaused && now >= acceptResume && !stopRequested) {
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = 0;
    epoll_ctl(epollFd, EPOLL_CTL_MOD, listenFd, &ev);
    acceptPaused = false;
  }
}

// Runs until a stop has been requested and every connection has closed. The SIGPIPE setting made
// here applies to the whole process.
void Endpoint::Impl::Loop() {
  // A peer that goes away while its answer is written must not end the process.
  signal(SIGPIPE, SIG_IGN);
  // Connection ids start at 1, so tag 0 belongs to the listener, and the wake tag is the largest
  // value.
  constexpr uint64_t kListenTag = 0, kWakeTag = ~uint64_t{0};
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.u64 = kListenTag;
  epoll_ctl(epollFd, EPOLL_CTL_ADD, listenFd, &ev);
  ev.data.u64 = kWakeTag;
  epoll_ctl(epollFd, EPOLL_CTL_ADD, wakeFd, &ev);
  bool stopping = false;
  std::vector<epoll_event> events(512);
  auto lastScan = Clock::now();
  for (;;) {
    if (stopRequested && !stopping) {
      // No new connections; idle ones and requests still arriving end now; calls being served answer.
      stopping = true;
      epoll_ctl(epollFd, EPOLL_CTL_DEL, listenFd, nullptr);
      std::vector<uint64_t> idle;
      // Writing connections keep their answer, and busy ones finish their call. WriteSome then
      // closes both because stopRequested is set.
      for (const auto& [id, c] : conns)
        if (c->state != State::Busy && c->state != State::Writing) idle.push_back(id);
      for (uint64_t id : idle) Close(id);
    }
    // The loop ends only when no connection remains, so a busy connection keeps it running until
    // its answer is written.
    if (stopping && conns.empty()) break;
    // The 100 ms timeout lets deadlines expire and paused accepts resume even when no events
    // arrive.
    const int n = epoll_wait(epollFd, events.data(), static_cast<int>(events.size()), 100);
    for (int i = 0; i < n; ++i) {
      const uint64_t tag = events[i].data.u64;
      if (tag == kListenTag) {
        if (!stopping) AcceptAll();
      } else if (tag == kWakeTag) {
        uint64_t v;
        // Reading resets the eventfd so it stops reporting readable.
        [[maybe_unused]] auto r = ::read(wakeFd, &v, sizeof v);
      } else {
        OnEvent(tag, events[i].events);
      }
    }
    // Runs after every wait, so a worker's answer reaches its connection within one loop turn of
    // its Wake.
    TakeFinished();
    if (Clock::now() - lastScan >= std::chrono::milliseconds(100)) {
      lastScan = Clock::now();
      ExpireDeadlines();
    }
  }
  // Workers are joined here on the loop thread, before Run reports that the loop has ended.
  pool->Shutdown();
}

Endpoint::Endpoint(CallHandler handler, EndpointOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->handler = std::move(handler);
  impl_->opt = std::move(options);
  impl_->psk = DerivePsk(impl_->opt.SecureKey);
  impl_->ctx = SSL_CTX_new(TLS_server_method());
  if (!impl_->ctx || !SetupServerContext(*impl_->ctx, &impl_->psk))
    throw MgmtError("Cannot set up the management endpoint's TLS context.");
  impl_->epollFd = epoll_create1(EPOLL_CLOEXEC);
  impl_->wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (impl_->epollFd < 0 || impl_->wakeFd < 0)
    throw MgmtError("Cannot set up the management endpoint's event loop.");
}

Endpoint::~Endpoint() {
  Stop();
}

int Endpoint::Bind(const std::string& host, int port) {
  RaiseDescriptorLimit();
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* list = nullptr;
  // With port 0 the messages show only the host; the system picks the port, which is read back
  // below.
  const std::string where = host + (port ? ":" + std::to_string(port) : "");
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list) != 0 || !list)
    throw MgmtError("Cannot bind the management endpoint to " + where + ".");
  std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> guard(list, &freeaddrinfo);
  // Each resolved address is tried in turn, and the first one that binds and listens is used.
  for (addrinfo* a = list; a; a = a->ai_next) {
    const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    // SO_REUSEADDR only: SO_REUSEPORT would let a second process bind the same port and take over part
    // of the administration traffic.
    int yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (::bind(fd, a->ai_addr, a->ai_addrlen) == 0 && ::listen(fd, SystemBacklog()) == 0) {
      sockaddr_storage bound{};
      socklen_t len = sizeof bound;
      getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len);
      port_ = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                                : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
      // A second Bind replaces the earlier listener.
      if (impl_->listenFd >= 0) ::close(impl_->listenFd);
      impl_->listenFd = fd;
      return port_;
    }
    ::close(fd);
  }
  throw MgmtError("Cannot bind the management endpoint to " + where + ".");
}

void Endpoint::Start() {
  // Does nothing without a bound listener or when a thread is already running.
  if (impl_->thread.joinable() || impl_->listenFd < 0) return;
  // Set before the thread starts, so a Stop called right after Start waits for the loop.
  impl_->running = true;
  impl_->thread = std::thread([this] { Run(); });
}

void Endpoint::Run() {
  // Run can also be called directly, blocking the caller until Stop. The pool is created here, so
  // workers exist only while the loop runs.
  if (impl_->listenFd < 0) return;
  {
    std::lock_guard lk(impl_->runLock);
    impl_->running = true;
    impl_->pool = std::make_unique<GrowingPool>(impl_->opt.Threads, impl_->opt.MaxThreads);
  }
  impl_->Loop();
  {
    std::lock_guard lk(impl_->runLock);
    impl_->running = false;
  }
  impl_->runCond.notify_all();
}

void Endpoint::Stop() {
  impl_->stopRequested = true;
  // The loop sees stopRequested on its next turn, at once through the eventfd or within 100 ms.
  if (impl_->wakeFd >= 0) impl_->Wake();
  {
    std::unique_lock lk(impl_->runLock);
    // Returns at once if the loop never ran; otherwise waits until the loop has finished.
    impl_->runCond.wait(lk, [this] { return !impl_->running.load(); });
  }
  if (impl_->thread.joinable()) impl_->thread.join();
}

size_t Endpoint::SessionCount() const {
  std::lock_guard lk(impl_->sessionsLock);
  return impl_->sessions.size();
}

}  // namespace ward::mgmt

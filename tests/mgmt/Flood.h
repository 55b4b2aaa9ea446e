#pragma once
// Raw loopback connections that press on an endpoint, for the tests and the benchmark: idle ones that
// never speak and slow ones that trickle a byte a second, from a chosen source address (127.0.0.2 and
// up are distinct loopback addresses), plus TLS-PSK connections that send exactly what a test says.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "mgmt/Tls.h"

namespace ward::mgmt::test {

// Each connection is a descriptor on both ends when the endpoint runs in this process.
inline void RaiseDescriptorLimit() {
  rlimit rl{};
  if (getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur < rl.rlim_max) {
    rl.rlim_cur = rl.rlim_max;
    setrlimit(RLIMIT_NOFILE, &rl);
  }
}

// A blocking TCP connection to 127.0.0.1:port from source (any loopback address); -1 when refused.
inline int ConnectFrom(int port, const char* source = nullptr) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  if (source) {
    inet_pton(AF_INET, source, &a.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      ::close(fd);
      return -1;
    }
  }
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// True when the peer closed fd (end of stream or a reset) within waitMs.
inline bool ClosedByPeer(int fd, int waitMs) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    char buf[4096];
    const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n <= 0) return n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
    // Bytes from the server (a TLS alert, say): read on until the close.
  }
}

// idle connections that never send, and slow ones that send one byte a second for as long as they
// live (the start of a TLS record that never completes), all from source.
class Flood {
 public:
  Flood(int port, const char* source, int idle, int slow) {
    RaiseDescriptorLimit();
    for (int i = 0; i < idle + slow; ++i) {
      const int fd = ConnectFrom(port, source);
      if (fd < 0) continue;
      (i < idle ? idle_ : slow_).push_back(fd);
    }
    trickler_ = std::thread([this] {
      static constexpr unsigned char kRecordStart[] = {0x16, 0x03, 0x01, 0x40, 0x00};
      for (size_t k = 0; !stop_; ++k) {
        const unsigned char b = k < sizeof kRecordStart ? kRecordStart[k] : 'a';
        for (int fd : slow_) ::send(fd, &b, 1, MSG_DONTWAIT | MSG_NOSIGNAL);
        for (int t = 0; t < 10 && !stop_; ++t) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    });
  }
  ~Flood() {
    stop_ = true;
    trickler_.join();
    for (int fd : idle_) ::close(fd);
    for (int fd : slow_) ::close(fd);
  }
  Flood(const Flood&) = delete;
  Flood& operator=(const Flood&) = delete;
  size_t Opened() const { return idle_.size() + slow_.size(); }
  const std::vector<int>& Slow() const { return slow_; }

 private:
  std::vector<int> idle_, slow_;
  std::atomic<bool> stop_{false};
  std::thread trickler_;
};

// A TLS-PSK connection that sends raw bytes, for requests the client module would never send.
class RawTls {
 public:
  RawTls(int port, const std::string& key = "kettlewhisper")
      : psk_(DerivePsk(key)), ctx_(SSL_CTX_new(TLS_client_method()), &SSL_CTX_free) {
    SetupClientContext(*ctx_, &psk_);
    fd_ = ConnectFrom(port);
    ssl_.reset(SSL_new(ctx_.get()));
    SSL_set_fd(ssl_.get(), fd_);
    ok_ = fd_ >= 0 && SSL_connect(ssl_.get()) == 1;
  }
  ~RawTls() {
    ssl_.reset();
    if (fd_ >= 0) ::close(fd_);
  }
  RawTls(const RawTls&) = delete;
  RawTls& operator=(const RawTls&) = delete;
  bool Ok() const { return ok_; }
  int Fd() const { return fd_; }
  bool Send(std::string_view bytes) {
    return SSL_write(ssl_.get(), bytes.data(), static_cast<int>(bytes.size())) ==
           static_cast<int>(bytes.size());
  }
  // What the server sends until it closes the connection or waitMs pass.
  std::string ReadUntilClosed(int waitMs) {
    std::string out;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (std::chrono::steady_clock::now() < until) {
      pollfd p{fd_, POLLIN, 0};
      if (SSL_pending(ssl_.get()) == 0 && ::poll(&p, 1, 50) <= 0) continue;
      char buf[4096];
      const int n = SSL_read(ssl_.get(), buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, static_cast<size_t>(n));
    }
    return out;
  }

 private:
  Psk psk_;
  std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> ctx_;
  std::unique_ptr<SSL, decltype(&SSL_free)> ssl_{nullptr, &SSL_free};
  int fd_ = -1;
  bool ok_ = false;
};

}  // namespace ward::mgmt::test

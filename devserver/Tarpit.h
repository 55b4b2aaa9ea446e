#pragma once
// Failed administrator logins per client address. Once an address reaches the configuration's
// MaxTries failures it is held for TarpitDelay minutes (0: until Empty or a restart); while held,
// every authentication from it is refused, right password or not.
#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

namespace ward::devserver {

class Tarpit {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  explicit Tarpit(Clock clock = [] { return std::chrono::steady_clock::now(); });

  // True while the address is held. A hold whose time has passed is released here.
  bool IsHeld(const std::string& address, int tarpitDelayMinutes);
  // Counts a failure; true when this failure puts the address into the tarpit.
  bool RecordFailure(const std::string& address, int maxTries, int tarpitDelayMinutes);
  // A successful login forgets the address's earlier failures.
  void RecordSuccess(const std::string& address);
  // Releases every address; returns how many were held.
  size_t Empty();

  // Addresses tracked at most; beyond that, addresses not held are forgotten first.
  static constexpr size_t kMaxTracked = 65536;

 private:
  struct Entry {
    int failures = 0;
    bool held = false;
    std::chrono::steady_clock::time_point heldSince{};
  };
  bool Expired(const Entry& e, int tarpitDelayMinutes) const;

  Clock clock_;
  std::mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;
};

}  // namespace ward::devserver

/*
 * Tracks failed logins per address under one mutex: RecordFailure counts and starts holds, IsHeld
 * reports them and releases expired ones, RecordSuccess and Empty forget entries.
 */
#include "devserver/Tarpit.h"

namespace ward::devserver {

Tarpit::Tarpit(Clock clock) : clock_(std::move(clock)) {}

bool Tarpit::Expired(const Entry& e, int tarpitDelayMinutes) const {
  if (tarpitDelayMinutes <= 0) return false;  // permanent until emptied
  // Compared in seconds: in the clock's nanoseconds a delay near the largest setting overflows and the
  // hold would end at once.
  return std::chrono::duration_cast<std::chrono::seconds>(clock_() - e.heldSince) >=
         std::chrono::minutes(tarpitDelayMinutes);
}

bool Tarpit::IsHeld(const std::string& address, int tarpitDelayMinutes) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(address);
  if (it == entries_.end() || !it->second.held) return false;
  if (Expired(it->second, tarpitDelayMinutes)) {
    entries_.erase(it);
    return false;
  }
  return true;
}

bool Tarpit::RecordFailure(const std::string& address, int maxTries, int tarpitDelayMinutes) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(address);
  if (it == entries_.end()) {
    // When the table is full, entries not held or whose hold has expired are dropped; if all are
    // still held, the new address goes untracked and its failure uncounted.
    if (entries_.size() >= kMaxTracked) {
      for (auto e = entries_.begin(); e != entries_.end();)
        e = (!e->second.held || Expired(e->second, tarpitDelayMinutes)) ? entries_.erase(e) : std::next(e);
      if (entries_.size() >= kMaxTracked) return false;
    }
    it = entries_.emplace(address, Entry{}).first;
  }
  Entry& e = it->second;
  // A held address counts no more failures, so its hold time is never extended.
  if (e.held) return false;
  // maxTries of zero or less holds on the first failure; with maxTries 3, the third failure holds.
  if (++e.failures >= (maxTries > 0 ? maxTries : 1)) {
    e.held = true;
    e.heldSince = clock_();
    return true;
  }
  return false;
}

void Tarpit::RecordSuccess(const std::string& address) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(address);
  // A held address stays held after a correct password.
  if (it != entries_.end() && !it->second.held) entries_.erase(it);
}

size_t Tarpit::Empty() {
  std::lock_guard lock(mutex_);
  size_t held = 0;
  for (const auto& [addr, e] : entries_) held += e.held ? 1 : 0;
  entries_.clear();
  return held;
}

}  // namespace ward::devserver

#pragma once
// How the console waits for a management call: the exchange runs on a worker thread while the UI thread
// sleeps, handling its pending events 40 times a second. Windows keep painting, but no click, key or timer
// can start a second call meanwhile: user input stays queued until the call is over, timer events are held
// back and delivered afterwards, and a call attempted from inside the wait is refused as a failed wait.
#include <functional>

#include "mgmt/UMgmtFuncs.h"

namespace ward::console {

class TQtCallWaiter : public mgmt::CallWaiter {
 public:
  bool WaitFor(const std::function<void()>& exchange) override;

  // True while a call is being waited for.
  bool Waiting() const { return waiting_; }
  bool Busy() const override { return waiting_; }
  // Number of calls refused because another was pending (tests).
  int RefusedCalls() const { return refused_; }

 private:
  bool waiting_ = false;
  int refused_ = 0;
};

}  // namespace ward::console

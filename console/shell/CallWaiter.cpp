#include "console/shell/CallWaiter.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QThread>
#include <QTimerEvent>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace ward::console {
namespace {

// Swallows timer events while installed and posts them again once the wait is over, so that a timer
// (the log refresh, a test's scripted click) cannot start a call in the middle of another.
class TimerHold : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Timer) return false;
    const int id = static_cast<QTimerEvent*>(event)->timerId();
    for (const auto& [obj, held] : held_) {
      if (obj == watched && held == id) return true;
    }
    held_.emplace_back(QPointer<QObject>(watched), id);
    return true;
  }

  void Release() {
    for (auto& [obj, id] : held_) {
      if (obj) QCoreApplication::postEvent(obj, new QTimerEvent(id));  // the event queue owns it
    }
    held_.clear();
  }

 private:
  std::vector<std::pair<QPointer<QObject>, int>> held_;
};

}  // namespace

bool TQtCallWaiter::WaitFor(const std::function<void()>& exchange) {
  if (waiting_) {
    ++refused_;
    return false;
  }
  auto* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() != app->thread()) {
    // No event loop to keep alive (a program without windows, or a worker thread): plain blocking.
    exchange();
    return true;
  }

  waiting_ = true;
  std::exception_ptr failure;
  TimerHold hold;
  app->installEventFilter(&hold);
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  std::thread worker([&] {
    try {
      exchange();
    } catch (...) {
      failure = std::current_exception();
    }
    {
      std::lock_guard lock(m);
      done = true;
    }
    cv.notify_one();
  });
  // The UI thread sleeps until the answer is in, waking 40 times a second to paint. A nested event loop
  // spun instead: a held timer that is due (its event is never handled) fires again at once, and the
  // spinning took a core from the exchange itself.
  for (;;) {
    app->processEvents(QEventLoop::ExcludeUserInputEvents);
    std::unique_lock lock(m);
    if (cv.wait_for(lock, std::chrono::milliseconds(25), [&] { return done; })) break;
  }
  worker.join();
  app->removeEventFilter(&hold);
  hold.Release();
  waiting_ = false;
  if (failure) std::rethrow_exception(failure);
  return true;
}

}  // namespace ward::console

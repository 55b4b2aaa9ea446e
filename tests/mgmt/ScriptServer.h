#pragma once
// A scriptable management server for tests: the real Endpoint on a loopback port, answering each function
// with whatever the test set, and recording every call with the session it came on.
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "mgmt/Endpoint.h"

namespace ward::mgmt::test {

inline EndpointOptions ScriptOptions(const std::string& key = "kettlewhisper") {
  EndpointOptions o;
  o.SecureKey = key;
  o.KeepAliveTimeoutSeconds = 1;  // keeps Stop() short when a client still holds a connection
  return o;
}

class ScriptServer {
 public:
  struct Received {
    std::string sessionId;
    bool loggedIn;
    RtcCall call;
  };

  explicit ScriptServer(EndpointOptions options = ScriptOptions())
      : endpoint_([this](Session& s, const RtcCall& c) { return Handle(s, c); }, std::move(options)) {
    endpoint_.Bind("127.0.0.1", 0);
    endpoint_.Start();
  }

  // The answer for every later call of function fn. Unscripted functions answer null.
  void Answer(const std::string& fn, RtcValue v) {
    std::lock_guard lk(m_);
    answers_[fn] = std::move(v);
  }
  // "Login" with this password hash logs the session in (answers true), anything else false.
  void AcceptLogin(const std::string& hash) {
    std::lock_guard lk(m_);
    loginHash_ = hash;
  }

  std::vector<Received> Calls() {
    std::lock_guard lk(m_);
    return calls_;
  }
  int Port() const { return endpoint_.Port(); }
  Endpoint& GetEndpoint() { return endpoint_; }
  void Stop() { endpoint_.Stop(); }

 private:
  RtcValue Handle(Session& s, const RtcCall& c) {
    std::lock_guard lk(m_);
    if (c.Name() == "Login" && !loginHash_.empty()) {
      const RtcValue* p = c.Find("Passwd");
      s.SetLoggedIn(p && p->Kind() == RtcKind::WideString && p->AsWideString() == loginHash_);
    }
    calls_.push_back({s.Id(), s.LoggedIn(), c});
    if (c.Name() == "Login" && !loginHash_.empty()) return RtcValue::Boolean(s.LoggedIn());
    const auto it = answers_.find(c.Name());
    return it == answers_.end() ? RtcValue() : it->second;
  }

  std::mutex m_;
  std::map<std::string, RtcValue> answers_;
  std::string loginHash_;
  std::vector<Received> calls_;
  Endpoint endpoint_;
};

}  // namespace ward::mgmt::test

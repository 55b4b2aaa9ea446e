#pragma once
// The console's management session: one blocking method per remote function, each checking the kind of
// its answer and turning every failure into a MgmtError with a fixed text.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "mgmt/MgmtError.h"
#include "mgmt/RtcValue.h"
#include "mgmt/Transport.h"
#include "platform/CodePage.h"

namespace ward::mgmt {

// How a method waits for its exchange with the server. WaitFor runs exchange (on any thread) and returns
// once it has finished; it returns false when the wait itself failed, in which case exchange has either
// not run or has finished. The console runs the exchange on a worker thread and waits in a nested event
// loop that excludes user input.
class CallWaiter {
 public:
  virtual ~CallWaiter() = default;
  virtual bool WaitFor(const std::function<void()>& exchange) = 0;
  // True while an exchange is being waited for (a call made now would be refused).
  virtual bool Busy() const { return false; }
};

// Runs the exchange on the calling thread and blocks.
class BlockingCallWaiter : public CallWaiter {
 public:
  bool WaitFor(const std::function<void()>& exchange) override {
    exchange();
    return true;
  }
};

// The result handler bound to every call: OnReturn receives the answer (and may take it), OnAborted
// runs when no answer came.
class TRtcResult {
 public:
  std::function<void(RtcValue& answer)> OnReturn;
  std::function<void()> OnAborted;
};

class TSSHDMgmtFunx {
 public:
  // ClientModule is not owned and must outlive the session. waiter, when given, is not owned either;
  // without one the methods block on the calling thread.
  explicit TSSHDMgmtFunx(ClientModule* ClientModule, CallWaiter* waiter = nullptr);
  virtual ~TSSHDMgmtFunx();
  TSSHDMgmtFunx(const TSSHDMgmtFunx&) = delete;
  TSSHDMgmtFunx& operator=(const TSSHDMgmtFunx&) = delete;

  void SetWaiter(CallWaiter* waiter) { FWaiter = waiter; }

  // Passwd is the MD5Hex form of the administrator password.
  bool Login(const std::string& Passwd);
  bool Logout();
  // The configuration XML; the byte string is read in the ANSI code page.
  std::string GetConf();
  // Sent as a byte string in the ANSI code page.
  bool SetConf(const std::string& ConfXML);
  std::string GetUsers();
  bool SetUsers(const std::string& UsersXML);
  // The version text as the server sent it, unconverted.
  platform::AnsiString GetVersion();
  // The answer record: it belongs to the session and stays valid until the next call.
  const RtcRecord& Browse(const std::string& path, const std::string& filt);
  // New log lines, unconverted.
  platform::AnsiString GetLog();
  // Sends "emptytarpit".
  bool EmptyTarpit();
  // Sends KeySizeIdx (0 = 1024, 1 = 2048, 2 = 4096 bits) as "Bits"; 0 is success, 1 failure.
  int32_t NewSrvKey(int32_t KeySizeIdx);

  // 0 = call pending, 1 = answer received, -1 = call aborted.
  int8_t Status() const { return FStatus; }
  const RtcValue& LastResult() const { return *FLastResult; }

 protected:
  void HandleReturn(RtcValue& answer);
  void HandleAborted();
  [[noreturn]] static void RaiseCallError(const std::string& method, int index);

 private:
  // Steps common to every method; returns the answer, which is of kind `required`.
  const RtcValue& Call(const char* method, const RtcCall& call, RtcKind required);

  std::unique_ptr<TRtcResult> FEventResult;
  std::unique_ptr<RtcValue> FLastResult;
  ClientModule* FCliModule;
  int8_t FStatus = 0;
  CallWaiter* FWaiter;
  BlockingCallWaiter FDefaultWaiter;
};

}  // namespace ward::mgmt

#include "mgmt/UMgmtFuncs.h"

#include <atomic>

namespace ward::mgmt {

TSSHDMgmtFunx::TSSHDMgmtFunx(ClientModule* ClientModule, CallWaiter* waiter)
    : FEventResult(std::make_unique<TRtcResult>()),
      FLastResult(std::make_unique<RtcValue>()),
      FCliModule(ClientModule),
      FWaiter(waiter) {
  FEventResult->OnReturn = [this](RtcValue& answer) { HandleReturn(answer); };
  FEventResult->OnAborted = [this] { HandleAborted(); };
}

TSSHDMgmtFunx::~TSSHDMgmtFunx() = default;

void TSSHDMgmtFunx::HandleReturn(RtcValue& answer) {
  *FLastResult = RtcValue();
  // Take the answer and leave the container empty.
  *FLastResult = std::move(answer);
  answer = RtcValue();
  FStatus = 1;
}

void TSSHDMgmtFunx::HandleAborted() {
  FStatus = -1;
  *FLastResult = RtcValue();
}

void TSSHDMgmtFunx::RaiseCallError(const std::string& method, int index) {
  static const char* const kSuffix[] = {": Error waiting for a response.",
                                        ": Server response had incorrect data type.",
                                        ": Server not listening.", ": Function returned NULL."};
  throw MgmtError(method + kSuffix[index]);
}

const RtcValue& TSSHDMgmtFunx::Call(const char* method, const RtcCall& call, RtcKind required) {
  FStatus = 0;

  // The exchange may run on the waiter's worker thread: only the network part runs there, with the
  // module and its own outcome. The request is built and the answer unpacked here, on the caller's
  // thread, which therefore owns every large buffer, and the answer events are delivered here too.
  struct Outcome {
    std::atomic<bool> done{false};
    bool encoded = false;
    bool transferred = false;
    std::string request;
    std::string answer;
  };
  auto outcome = std::make_shared<Outcome>();
  ClientModule* module = FCliModule;
  auto exchange = [module, outcome] {
    try {
      if (!outcome->encoded) throw TransportError("The call could not be encoded.");
      outcome->answer = module->Send(outcome->request);
      outcome->transferred = true;
    } catch (...) {
      // No answer: refused connection, failed handshake, broken connection, HTTP error.
      outcome->transferred = false;
    }
    outcome->done.store(true, std::memory_order_release);
  };
  CallWaiter* waiter = FWaiter ? FWaiter : &FDefaultWaiter;
  // While another call is pending the module is in use on the other thread; the wait refuses this call.
  if (module && !waiter->Busy()) {
    try {
      outcome->request = module->Encode(call);
      outcome->encoded = true;
    } catch (...) {
      // An empty or over-long name, a wide string that is not UTF-8, settings without encryption.
    }
  }
  bool waited = false;
  try {
    waited = waiter->WaitFor(exchange);
  } catch (...) {
    waited = false;
  }
  if (outcome->done.load(std::memory_order_acquire)) {
    bool answered = false;
    RtcValue answer;
    if (outcome->transferred) {
      try {
        answer = module->Accept(outcome->answer);
        answered = true;
      } catch (...) {
        // A reply that is not an answer message.
      }
    }
    if (answered)
      FEventResult->OnReturn(answer);
    else
      FEventResult->OnAborted();
  }

  if (!waited) RaiseCallError(method, 0);
  if (FStatus <= 0) RaiseCallError(method, 2);
  if (FLastResult->Kind() == RtcKind::Exception) throw MgmtError(FLastResult->ExceptionText());
  if (FLastResult->Kind() == RtcKind::Null) RaiseCallError(method, 3);
  if (FLastResult->Kind() != required) RaiseCallError(method, 1);
  return *FLastResult;
}

bool TSSHDMgmtFunx::Login(const std::string& Passwd) {
  RtcCall c("Login");
  c.SetWideString("Passwd", Passwd);
  return Call("Login", c, RtcKind::Boolean).AsBoolean();
}

bool TSSHDMgmtFunx::Logout() {
  return Call("Logout", RtcCall("Logout"), RtcKind::Boolean).AsBoolean();
}

std::string TSSHDMgmtFunx::GetConf() {
  return platform::AnsiToUtf8(Call("GetConf", RtcCall("GetConf"), RtcKind::String).AsByteString());
}

bool TSSHDMgmtFunx::SetConf(const std::string& ConfXML) {
  RtcCall c("SetConf");
  c.SetByteString("ConfXML", platform::Utf8ToAnsiXml(ConfXML));
  return Call("SetConf", c, RtcKind::Boolean).AsBoolean();
}

std::string TSSHDMgmtFunx::GetUsers() {
  return platform::AnsiToUtf8(Call("GetUsers", RtcCall("GetUsers"), RtcKind::String).AsByteString());
}

bool TSSHDMgmtFunx::SetUsers(const std::string& UsersXML) {
  RtcCall c("SetUsers");
  c.SetByteString("UsersXML", platform::Utf8ToAnsiXml(UsersXML));
  return Call("SetUsers", c, RtcKind::Boolean).AsBoolean();
}

platform::AnsiString TSSHDMgmtFunx::GetVersion() {
  return Call("GetVersion", RtcCall("GetVersion"), RtcKind::String).AsByteString();
}

const RtcRecord& TSSHDMgmtFunx::Browse(const std::string& path, const std::string& filt) {
  RtcCall c("Browse");
  c.SetWideString("path", path);
  c.SetWideString("filt", filt);
  return Call("Browse", c, RtcKind::Record).AsRecord();
}

platform::AnsiString TSSHDMgmtFunx::GetLog() {
  return Call("GetLog", RtcCall("GetLog"), RtcKind::String).AsByteString();
}

bool TSSHDMgmtFunx::EmptyTarpit() {
  return Call("EmptyTarpit", RtcCall("emptytarpit"), RtcKind::Boolean).AsBoolean();
}

int32_t TSSHDMgmtFunx::NewSrvKey(int32_t KeySizeIdx) {
  RtcCall c("NewSrvKey");
  c.SetInteger("Bits", KeySizeIdx);
  return Call("NewSrvKey", c, RtcKind::Integer).AsInteger();
}

}  // namespace ward::mgmt

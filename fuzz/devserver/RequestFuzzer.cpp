// ward-devserver's request handling fed arbitrary bodies, in-process: decode the body as a call, let the
// server answer it on a session (logged in or not, by the first input byte), encode the answer. The
// server works on a real data folder in a temporary directory, so stores, Browse and the command-line
// functions run for real.
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>

#include "devserver/DataStore.h"
#include "devserver/DevServer.h"
#include "mgmt/Encoding.h"
#include "model/Persistent.h"

namespace {

struct Harness {
  std::filesystem::path dir;
  std::unique_ptr<ward::devserver::DevServer> server;
  Harness() {
    char tmpl[] = "/tmp/ward-devserver-fuzz-XXXXXX";
    dir = mkdtemp(tmpl);
    ward::devserver::DataStore::Init(dir / "data");
    std::filesystem::create_directories(dir / "data" / "sandbox" / "C" / "Users" / "alice");
    ward::model::SetDiagnosticSink([](const std::string&) {});
    ward::devserver::DevServerOptions o;
    o.dataDir = dir / "data";
    o.latestVersion = "5.4.0.1";
    server = std::make_unique<ward::devserver::DevServer>(o);
  }
  ~Harness() {
    server.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

// 4096-bit keys take seconds to generate under the sanitizers, beyond the run's time limit; the
// parameter handling around generation is the same for the smaller sizes.
bool SlowKeyGeneration(const ward::mgmt::RtcCall& call) {
  const std::string& f = call.Name();
  const char* param = f == "NewSrvKey" ? "Bits" : f == "cliaddpk" ? "pkbits" : nullptr;
  if (!param) return false;
  const auto* v = call.Find(param);
  if (!v || v->Kind() != ward::mgmt::RtcKind::Integer) return false;
  return v->AsInteger() == 2 || v->AsInteger() == 4096;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Harness h;
  if (size == 0) return 0;
  const bool loggedIn = data[0] & 1;
  const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
  ward::mgmt::DecodeLimits limits;
  limits.maxMessageBytes = limits.maxPlainBytes = 1u << 20;
  ward::mgmt::DecodedCall in;
  try {
    in = ward::mgmt::DecodeCall(body, limits);
  } catch (const ward::mgmt::DecodeError&) {
    return 0;
  }
  if (SlowKeyGeneration(in.call)) return 0;
  ward::mgmt::Session session(in.envelope.sessionId.empty() ? "fuzz" : in.envelope.sessionId);
  session.SetLoggedIn(loggedIn);
  const ward::mgmt::RtcValue answer = h.server->Handle(session, in.call, "127.0.0.1");
  // Every answer must be sendable: a text that is not UTF-8 would reach the client as a generic error.
  try {
    (void)ward::mgmt::EncodeAnswer(answer, {session.Id(), in.envelope.compressed});
  } catch (const ward::mgmt::MgmtError&) {
    abort();
  }
  return 0;
}

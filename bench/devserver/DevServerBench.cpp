// ward-devserver under load: the server code of the ward-devserver program (DevServer behind the mgmt
// Endpoint, real TLS over loopback, a real data folder with atomic stores) driven by the real client
// module. Wire sizes are the message bodies as sent, after compression when it is on.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>

#include "devserver/DataStore.h"
#include "devserver/DevServer.h"
#include "mgmt/Endpoint.h"
#include "mgmt/Helpers.h"
#include "mgmt/Transport.h"
#include "mgmt/UMgmtFuncs.h"
#include "model/UUserList.h"
#include "tests/mgmt/Flood.h"

namespace {

using namespace ward;

struct Server {
  std::filesystem::path dir;
  std::unique_ptr<devserver::DevServer> server;
  std::unique_ptr<mgmt::Endpoint> endpoint;
  int port = 0;
  Server() {
    char tmpl[] = "/tmp/ward-devserver-bench-XXXXXX";
    dir = mkdtemp(tmpl);
    devserver::DataStore::Init(dir / "data");
    devserver::DevServerOptions o;
    o.dataDir = dir / "data";
    server = std::make_unique<devserver::DevServer>(o);
    endpoint = std::make_unique<mgmt::Endpoint>(
        [s = server.get()](mgmt::Session& session, const mgmt::RtcCall& call) {
          return s->Handle(session, call, devserver::PeerAddressOf(session));
        });
    port = endpoint->Bind("127.0.0.1", 0);
    endpoint->Start();
  }
  ~Server() {
    endpoint.reset();
    server.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

Server& TheServer() {
  static Server s;
  return s;
}

struct Client {
  mgmt::ClientModule module;
  mgmt::TSSHDMgmtFunx funx{&module};
  explicit Client(bool compressed) : module(Settings(compressed)) {
    if (!funx.Login(mgmt::MD5Hex(""))) throw std::runtime_error("login refused");
  }
  static mgmt::TransportSettings Settings(bool compressed) {
    auto s = mgmt::TransportSettings::ForCommandLine("127.0.0.1", static_cast<uint32_t>(TheServer().port));
    s.Compression = compressed ? mgmt::CompressionLevel::Fast : mgmt::CompressionLevel::None;
    return s;
  }
};

// 10,000 users, each with a description, a salted password, a home folder, permissions, a virtual
// folder, a public key and one event script: a large but plausible database.
const std::string& TenThousandUsers() {
  static const std::string xml = [] {
    model::TSSHUserCfg users;
    const std::string key =
        "ssh-rsa AAAAB3NzaC1yc2EAAAADAQABAAAAgQC7mQ0b7HUSnN4Zx3LgO6bS+yJb0Fm1LwvMfD2bV6Jzq+eV0oD3m7cZ0a7rU1xY"
        "t0Hc5V+o9nRk3Yd1o8A2q9C3mXJv8sKx3cQyZbUo5O7Vf0vE5mX6yM7W2bqg3vH1u4xN8mQ2Zp9yF3T0s5k6cL7iJ9eR2wA8dU4n"
        "H1pQ5xG3tV9bKmY0Fz6w== bench";
    for (int i = 0; i < 10000; ++i) {
      auto& u = users.Users()->Add();
      const std::string name = "user" + std::to_string(i);
      u.SetUsername(name);
      u.SetDescription("Benchmark account number " + std::to_string(i));
      u.SetSalt("0A1B2C3D");
      u.SetPasswordHash("0123456789abcdef0123456789abcdef");
      u.SetHomeDir("C:\\Users\\" + name);
      u.SetAuthTypes(6);
      u.SetAllowSFTP(true);
      u.Permissions()->SetcanGetFile(true);
      u.Permissions()->SetcanListDir(true);
      auto& f = u.VirtualFolders()->Add();
      f.SetVirtualDir("shared");
      f.SetActualDir("D:\\Shared");
      auto& k = u.PubKeys()->Add();
      k.SetKeyName("laptop");
      k.PubKey()->SetLines({key});
      u.EventHandlers()->OnFileUploaded()->SetLines({"C:\\scripts\\scan.cmd"});
    }
    return users.AsXML();
  }();
  return xml;
}

void BM_SetUsers10k(benchmark::State& state) {
  Client c(state.range(0) != 0);
  const std::string& xml = TenThousandUsers();
  for (auto _ : state)
    if (!c.funx.SetUsers(xml)) state.SkipWithError("SetUsers refused");
  state.counters["request_bytes"] = static_cast<double>(c.module.LastRequestBytes());
  state.counters["answer_bytes"] = static_cast<double>(c.module.LastAnswerBytes());
  state.counters["document_bytes"] = static_cast<double>(xml.size());
}
BENCHMARK(BM_SetUsers10k)
    ->ArgName("compressed")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_GetUsers10k(benchmark::State& state) {
  Client c(state.range(0) != 0);
  if (!c.funx.SetUsers(TenThousandUsers())) state.SkipWithError("SetUsers refused");
  for (auto _ : state) benchmark::DoNotOptimize(c.funx.GetUsers());
  state.counters["request_bytes"] = static_cast<double>(c.module.LastRequestBytes());
  state.counters["answer_bytes"] = static_cast<double>(c.module.LastAnswerBytes());
}
BENCHMARK(BM_GetUsers10k)
    ->ArgName("compressed")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Calls per second: every benchmark thread is one client with its own connection and session.
void BM_GetVersionCalls(benchmark::State& state) {
  Client c(false);
  for (auto _ : state) benchmark::DoNotOptimize(c.funx.GetVersion());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetVersionCalls)->Threads(1)->Threads(8)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The same with a call that reads the configuration document (4 KB answer).
void BM_GetConfCalls(benchmark::State& state) {
  Client c(false);
  for (auto _ : state) benchmark::DoNotOptimize(c.funx.GetConf());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetConfCalls)->Threads(8)->UseRealTime()->Unit(benchmark::kMicrosecond);

// A wardctl call (fresh client, one connection, one command-line function) while 600 idle TCP
// connections and 300 slow-loris connections (one byte a second) are held open from 127.0.0.2.
// "max_ms" is the slowest call of the run: the target is under 1000 every time.
void BM_WardctlCallUnderFlood(benchmark::State& state) {
  const int port = TheServer().port;
  std::unique_ptr<mgmt::test::Flood> flood;
  if (state.range(0)) {
    flood = std::make_unique<mgmt::test::Flood>(port, "127.0.0.2", 600, 300);
    if (flood->Opened() != 900) state.SkipWithError("the flood could not open its connections");
  }
  double maxMs = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    mgmt::ClientModule cm(mgmt::TransportSettings::ForCommandLine("127.0.0.1", static_cast<uint32_t>(port)));
    mgmt::RtcCall call("clideluser");
    call.SetByteString("passhash", {mgmt::MD5Hex("")}).SetWideString("uname", "nobody");
    if (cm.Execute(call).Kind() != mgmt::RtcKind::Record) state.SkipWithError("no answer record");
    maxMs = std::max(
        maxMs, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  state.counters["max_ms"] = maxMs;
}
BENCHMARK(BM_WardctlCallUnderFlood)
    ->ArgName("flood")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(200)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

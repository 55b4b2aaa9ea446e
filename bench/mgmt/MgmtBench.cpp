// Management transport costs: one call's round trip through Endpoint + ClientModule against a bare
// cpp-httplib TLS-PSK echo of the same bytes, a 10 MB document with and without compression, and calls
// per second with 8 concurrent clients.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <memory>
#include <thread>

#include "mgmt/Endpoint.h"
#include "mgmt/Transport.h"

using namespace ward::mgmt;
using ward::platform::AnsiString;

namespace {

// Shared secret given to the endpoint, to every client's TransportSettings and to the echo
// benchmark's PSK derivation, so all sides use the same key.
constexpr char kKey[] = "kettlewhisper";

// Answers only the two calls used here. SetConf reports true only when the ConfXML parameter
// arrived, and any other name gets an empty RtcValue.
RtcValue Handle(Session&, const RtcCall& c) {
  if (c.Name() == "GetVersion") return RtcValue::ByteString(AnsiString{"5.4.0.0"});
  if (c.Name() == "SetConf") return RtcValue::Boolean(c.Find("ConfXML") != nullptr);
  return RtcValue();
}

Endpoint& Server() {
  // A function-local static, so the endpoint is created and started once, even when eight
  // benchmark threads reach it together. It then lives until the program exits.
  static auto ep = [] {
    EndpointOptions o;
    o.SecureKey = kKey;
    auto e = std::make_unique<Endpoint>(Handle, o);
    // Port 0 lets the system choose a free port, which To() reads back through Port().
    e->Bind("127.0.0.1", 0);
    e->Start();
    return e;
  }();
  return *ep;
}

TransportSettings To(CompressionLevel c) {
  // Calling Server() here also starts the endpoint on first use.
  auto s = TransportSettings::ForCommandLine("127.0.0.1", static_cast<uint32_t>(Server().Port()));
  s.SecureKey = kKey;
  s.Compression = c;
  return s;
}

// A configuration-like document of about 10 MB.
const std::string& BigXml() {
  // Built once. User lines are appended until the text reaches 10,000,000 bytes, so with the
  // closing tag it ends slightly above 10 MB. Attribute values vary with i.
  static const std::string xml = [] {
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SSHDUserCfg>\n";
    for (int i = 0; s.size() < 10'000'000; ++i)
      s += "  <User Name=\"user" + std::to_string(i) + "\" AllowSFTP=\"True\" HomeDir=\"C:\\Users\\user" +
           std::to_string(i) + "\" AuthTypes=\"" + std::to_string(i % 23) + "\" Expires=\"" +
           std::to_string(40000 + i % 9000) + ".5\"/>\n";
    return s + "</SSHDUserCfg>\n";
  }();
  return xml;
}

// One call's round trip over a single kept-alive connection.
void BM_GetVersion_Endpoint(benchmark::State& state) {
  ClientModule cm(To(CompressionLevel::None));
  const RtcCall call("GetVersion");
  cm.Execute(call);  // connect outside the loop: one kept-alive connection
  for (auto _ : state) benchmark::DoNotOptimize(cm.Execute(call));
}
// Wall-clock time is used, since most of each call is spent waiting on the server thread rather
// than on this thread's CPU.
BENCHMARK(BM_GetVersion_Endpoint)->UseRealTime();

// The floor: cpp-httplib over the same TLS-PSK setup echoing the same request bytes.
void BM_GetVersion_PlainTlsEcho(benchmark::State& state) {
  // The PSK is derived from the same key string that the endpoint benchmarks use.
  const Psk psk = DerivePsk(kKey);
  httplib::SSLServer srv([&](SSL_CTX& ctx) { return SetupServerContext(ctx, &psk); });
  srv.set_tcp_nodelay(true);
  // cpp-httplib serves up to 1000 requests on one connection before closing it.
  srv.set_keep_alive_max_count(1000);
  // Sends the request body back unchanged, so the work measured is transport alone.
  srv.Post("/sshdmgr", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(req.body, "application/x-wardmere-rtc");
  });
  const int port = srv.bind_to_any_port("127.0.0.1");
  // The server listens on its own thread. The wait below keeps the first Post from racing the
  // server's startup.
  std::thread t([&] { srv.listen_after_bind(); });
  while (!srv.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  {
    // The inner block destroys the client before the server is stopped and its thread is joined.
    httplib::SSLClient cli("127.0.0.1", port);
    SetupClientContext(*cli.ssl_context(), &psk);
    // No certificate is checked; the PSK context set up above is what both sides rely on.
    cli.enable_server_certificate_verification(false);
    cli.set_keep_alive(true);
    cli.set_tcp_nodelay(true);
    // The body is built by EncodeCall from a GetVersion call, so the echo carries the bytes of a
    // real request.
    const std::string body = EncodeCall(RtcCall("GetVersion"), {std::string(32, 'a'), false});
    // Warm-up request that opens the connection outside the timed loop.
    cli.Post("/sshdmgr", body, "application/x-wardmere-rtc");
    for (auto _ : state) {
      auto res = cli.Post("/sshdmgr", body, "application/x-wardmere-rtc");
      // A transport failure or any status other than 200 marks the run as errored.
      if (!res || res->status != 200) state.SkipWithError("echo failed");
      benchmark::DoNotOptimize(res->body);
    }
  }
  // stop makes listen_after_bind return, so join can finish.
  srv.stop();
  t.join();
}
BENCHMARK(BM_GetVersion_PlainTlsEcho)->UseRealTime();

// Arg 0: uncompressed (wardctl), 1: "fast" compression (console).
void BM_SetConf10MB(benchmark::State& state) {
  // Argument 0 selects no compression and any other value selects Fast.
  const auto level = state.range(0) ? CompressionLevel::Fast : CompressionLevel::None;
  ClientModule cm(To(level));
  RtcCall call("SetConf");
  // The document is copied into the call once, outside the loop, and every iteration sends the
  // same call.
  call.SetByteString("ConfXML", AnsiString{BigXml()});
  for (auto _ : state) benchmark::DoNotOptimize(cm.Execute(call));
  // The request size of the last iteration. Next to document_bytes it shows how much Fast
  // compression shrank the request.
  state.counters["request_wire_bytes"] = static_cast<double>(cm.LastRequestBytes());
  state.counters["document_bytes"] = static_cast<double>(BigXml().size());
  // Throughput counts document bytes, not wire bytes. For example, 5 iterations of a document of
  // about 10 MB report about 50 MB.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * BigXml().size()));
}
BENCHMARK(BM_SetConf10MB)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Each benchmark thread is one client with its own connection and session.
void BM_GetVersion_Concurrent(benchmark::State& state) {
  // Built inside the function, so each of the 8 threads has its own ClientModule and so its own
  // connection.
  ClientModule cm(To(CompressionLevel::None));
  const RtcCall call("GetVersion");
  cm.Execute(call);
  for (auto _ : state) benchmark::DoNotOptimize(cm.Execute(call));
  // Each call counts as one item, so the items rate reads as calls per second.
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetVersion_Concurrent)->Threads(8)->UseRealTime();

}  // namespace

// Generates main for this benchmark program.
BENCHMARK_MAIN();

// How long the key operations of the console's key dialog and the servers take: generation blocks the
// dialog, parsing runs for every stored key on every public-key login.
#include <benchmark/benchmark.h>

#include "keys/SshKey.h"

namespace {

using namespace ward::keys;

// Times SshKey::Generate at the bit size given as the argument, so 1024, 2048 and 4096 each get
// their own row.
void BM_Generate(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(SshKey::Generate(static_cast<int>(state.range(0))));
}
// The iteration count is fixed at 10 here, rather than left for the library to choose.
BENCHMARK(BM_Generate)->Arg(1024)->Arg(2048)->Arg(4096)->Unit(benchmark::kMillisecond)->Iterations(10);

// The key is made once, on the first call, and then shared by the parse, save and load benchmarks,
// so none of them counts generation time.
const SshKey& Key2048() {
  static const SshKey key = SshKey::Generate(2048);
  return key;
}

void BM_ParsePublicKey(benchmark::State& state) {
  // Argument 1 saves in the PuTTY format and 0 in OpenSSH. The text is made once, before the loop,
  // so only parsing is timed.
  const std::string text = Key2048().SavePublicKey(state.range(0) ? KeyFormat::PuTTY : KeyFormat::OpenSSH);
  for (auto _ : state) benchmark::DoNotOptimize(ParsePublicKey(text));
  state.SetLabel(state.range(0) ? "RFC 4716 block" : "OpenSSH line");
}
BENCHMARK(BM_ParsePublicKey)->Arg(0)->Arg(1);

void BM_SavePrivateKey(benchmark::State& state) {
  // The argument is the KeyFormat's integer value cast back. In the label, any value other than
  // PuTTY or IETF shows as "OpenSSH".
  const auto format = static_cast<KeyFormat>(state.range(0));
  const ward::platform::AnsiString pass{"passphrase"};
  for (auto _ : state) benchmark::DoNotOptimize(Key2048().SavePrivateKey(format, pass));
  state.SetLabel(format == KeyFormat::PuTTY ? "PuTTY" : format == KeyFormat::IETF ? "IETF" : "OpenSSH");
}
BENCHMARK(BM_SavePrivateKey)
    ->Arg(static_cast<int>(KeyFormat::OpenSSH))
    ->Arg(static_cast<int>(KeyFormat::PuTTY))
    ->Arg(static_cast<int>(KeyFormat::IETF))
    ->Unit(benchmark::kMicrosecond);

void BM_LoadPrivateKey(benchmark::State& state) {
  const auto format = static_cast<KeyFormat>(state.range(0));
  const ward::platform::AnsiString pass{"passphrase"};
  // Saved once, with the same passphrase the loop loads with, so each iteration times only the
  // load.
  const std::string file = Key2048().SavePrivateKey(format, pass);
  for (auto _ : state) benchmark::DoNotOptimize(SshKey::LoadPrivateKey(file, pass));
  state.SetLabel(format == KeyFormat::PuTTY ? "PuTTY" : format == KeyFormat::IETF ? "IETF" : "OpenSSH");
}
BENCHMARK(BM_LoadPrivateKey)
    ->Arg(static_cast<int>(KeyFormat::OpenSSH))
    ->Arg(static_cast<int>(KeyFormat::PuTTY))
    ->Arg(static_cast<int>(KeyFormat::IETF))
    ->Unit(benchmark::kMicrosecond);

}  // namespace

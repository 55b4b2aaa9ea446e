// RSA key generation the way "Add Public Key" runs it (SshKey::Generate on a worker thread while the UI
// thread waits in the call waiter's nested loop) against the `openssl genrsa` command of the same size.
// Wall time of single runs, many repetitions: the prime search varies from run to run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QCoreApplication>
#include <optional>
#include <string>
#include <vector>

#include "console/shell/CallWaiter.h"
#include "keys/SshKey.h"

extern char** environ;

namespace {

void BM_ConsoleGenerate(benchmark::State& state) {
  const int bits = static_cast<int>(state.range(0));
  ward::console::TQtCallWaiter waiter;
  for (auto _ : state) {
    std::optional<ward::keys::SshKey> key;
    waiter.WaitFor([&key, bits] { key = ward::keys::SshKey::Generate(bits); });
    benchmark::DoNotOptimize(key);
  }
}

void BM_OpensslGenrsa(benchmark::State& state) {
  const std::string bits = std::to_string(state.range(0));
  std::vector<std::string> args = {"/usr/bin/openssl", "genrsa", "-out", "/dev/null", bits};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  for (auto _ : state) {
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) {
      state.SkipWithError("cannot start openssl");
      break;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("openssl genrsa failed");
      break;
    }
  }
  posix_spawn_file_actions_destroy(&fa);
}

// Single runs, 25 of them: the prime search varies, so the median of many runs is the figure.
void Runs(benchmark::internal::Benchmark* b) {
  b->Arg(2048)->Arg(4096)->Iterations(1)->Repetitions(25)->UseRealTime()->Unit(benchmark::kMillisecond);
  b->ReportAggregatesOnly(true);
}
BENCHMARK(BM_ConsoleGenerate)->Apply(Runs);
BENCHMARK(BM_OpensslGenrsa)->Apply(Runs);

}  // namespace

int main(int argc, char** argv) {
  // The waiter's nested loop needs the application object, as in the console.
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

// The log page with a day of lines: 1,000,000 lines of 100 bytes appended in batches of 1,000 through
// the page's own append path (the one each timer tick takes, grid shown and following the end), the
// memory the lines take, painting one screen of coloured rows with the grid full, and "Save As" of
// 100,000 rows.
//
//   bench_console_log [--benchmark_...]   (QT_QPA_PLATFORM=offscreen is set when no platform is given)
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <QHeaderView>
#include <QPixmap>
#include <QTableView>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "console/ConsoleContext.h"
#include "console/log/ULogPage.h"
#include "platform/Memory.h"

namespace {

using namespace ward;

constexpr int kLinesPerBatch = 1000;
constexpr int kBatches = 1000;
constexpr size_t kLineBytes = 100;

// The page makes no management call here: lines are handed to it as a fetch would.
class NoServer : public console::ConsoleContext {
 public:
  model::TSSHDConfig& Conf() override { throw std::logic_error("no server"); }
  model::TSSHUserCfg& UCfg() override { throw std::logic_error("no server"); }
  mgmt::TSSHDMgmtFunx& Funx() override { throw std::logic_error("no server"); }
  gui::IMessages& Messages() override { throw std::logic_error("no server"); }
  void ConnectionDropped() override {}
  console::BrowseOutcome BrowseRemote(const console::RemoteBrowseRequest&, QString&) override {
    return console::BrowseOutcome::Cancel;
  }
  void UpdateActions() override {}
  void SetUsersChanged() override {}
};

// One batch of a GetLog answer: kLinesPerBatch lines of exactly kLineBytes bytes plus CR LF, with the
// status codes of every colour.
std::string Batch(int batch) {
  static const char* const kCodes[] = {"{100}", "{230}", "{331}", "{404}",
                                       "{530}", "{226}", "{421}", "{250}"};
  std::string text;
  text.reserve(kLinesPerBatch * (kLineBytes + 2));
  for (int i = 0; i < kLinesPerBatch; ++i) {
    std::string line = "2026-12-15 09:14:41 " + std::string(kCodes[(batch + i) % 8]) + " alice: line " +
                       std::to_string(batch * kLinesPerBatch + i) + " from 192.168.1.20 ";
    line.resize(kLineBytes, '.');
    text += line;
    text += "\r\n";
  }
  return text;
}

size_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  size_t total = 0, resident = 0;
  statm >> total >> resident;
  return resident * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

struct Page {
  NoServer ctx;
  console::TLogPage page{ctx, [] { return false; }};
  Page() {
    page.resize(900, 560);
    page.show();
    QApplication::processEvents();
  }
};

void BM_AppendBatchesTo1MLines(benchmark::State& state) {
  Page p;
  std::vector<std::string> batches;
  for (int b = 0; b < 16; ++b) batches.push_back(Batch(b));
  const size_t rssBefore = ResidentBytes();
  int b = 0;
  for (auto _ : state) {
    p.page.AppendFetched(batches[static_cast<size_t>(b++ % 16)]);
    QApplication::processEvents();  // the grid takes the new rows in and repaints
  }
  const size_t lines = p.page.Model().Store().Count();
  const double bytes = static_cast<double>(lines * kLineBytes);
  state.counters["lines"] = static_cast<double>(lines);
  state.counters["store_bytes_per_line_ratio"] =
      static_cast<double>(p.page.Model().Store().MemoryBytes()) / bytes;
  state.counters["rss_growth_per_line_ratio"] = static_cast<double>(ResidentBytes() - rssBefore) / bytes;
}
BENCHMARK(BM_AppendBatchesTo1MLines)->Iterations(kBatches)->Unit(benchmark::kMillisecond);

void BM_PaintOneScreenOf1MLines(benchmark::State& state) {
  Page p;
  for (int b = 0; b < kBatches; ++b) p.page.Model().AppendText(Batch(b % 16));
  p.page.Grid()->scrollToBottom();
  QApplication::processEvents();
  QWidget* viewport = p.page.Grid()->viewport();
  QPixmap target(viewport->size());
  for (auto _ : state) {
    viewport->render(&target);
    benchmark::DoNotOptimize(target);
  }
  state.counters["rows_on_screen"] =
      viewport->height() / std::max(1, p.page.Grid()->verticalHeader()->defaultSectionSize());
}
BENCHMARK(BM_PaintOneScreenOf1MLines)->Unit(benchmark::kMillisecond);

void BM_SaveAs100kRows(benchmark::State& state) {
  Page p;
  char tmpl[] = "/tmp/ward-bench-log-XXXXXX";
  if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
  const std::filesystem::path file = std::filesystem::path(tmpl) / "server.log";
  for (auto _ : state) {
    state.PauseTiming();
    for (int b = 0; b < 100; ++b) p.page.Model().AppendText(Batch(b % 16));
    state.ResumeTiming();
    p.page.SaveToFile(file);
  }
  state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(file));
  std::filesystem::remove_all(tmpl);
}
BENCHMARK(BM_SaveAs100kRows)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // The console's process, as wardconsole's main sets it up.
  ward::platform::KeepFreedHeapForReuse();
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

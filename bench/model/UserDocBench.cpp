// Reading and writing a large users document, against pugixml's own parse and save of the same text.
// Peak memory is measured by counting every allocation of the program, pugixml's included.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <pugixml.hpp>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "model/UUserList.h"
#include "platform/Digest.h"

namespace {

// Bytes currently held through the counted functions, measured by malloc_usable_size rather than
// by the size requested.
std::atomic<size_t> gCurrent{0};
// The highest value gCurrent has reached since the last PeakWindow was created.
std::atomic<size_t> gPeak{0};

// malloc(0) is asked for 1 byte, so a zero-size new still returns a distinct non-null pointer. The
// usable size added can exceed n; a 10-byte request may count, say, 24.
__attribute__((noinline)) void* CountedAlloc(size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) return nullptr;
  const size_t now = gCurrent.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
  size_t peak = gPeak.load();
  // On failure compare_exchange_weak reloads peak. The loop ends when the stored peak is already
  // at least now or the store succeeds, so concurrent allocations never lower the peak.
  while (now > peak && !gPeak.compare_exchange_weak(peak, now)) {
  }
  return p;
}

// Subtracts the same usable size that CountedAlloc added, so gCurrent stays balanced. A null
// pointer changes nothing.
__attribute__((noinline)) void CountedFree(void* p) {
  if (!p) return;
  gCurrent.fetch_sub(malloc_usable_size(p));
  std::free(p);
}

// Peak bytes above the level at construction, for the lifetime of the object.
class PeakWindow {
 public:
  // Resets the single global peak to the current level. Creating a second window therefore
  // restarts the measurement for the first one as well.
  PeakWindow() : base_(gCurrent.load()) { gPeak.store(base_); }
  // Growth above the level at construction. For example, base 5 MB and a peak of 35 MB give 30 MB.
  size_t Peak() const { return gPeak.load() - base_; }

 private:
  size_t base_;
};

}  // namespace

// Replacing the global new sends every C++ allocation in the program through the counter. A failed
// malloc throws bad_alloc, as operator new must.
void* operator new(size_t n) {
  if (void* p = CountedAlloc(n)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t n) {
  if (void* p = CountedAlloc(n)) return p;
  throw std::bad_alloc();
}
// Every delete form goes to CountedFree. The sized variants ignore the size they are given and use
// the usable size instead.
void operator delete(void* p) noexcept { CountedFree(p); }
void operator delete[](void* p) noexcept { CountedFree(p); }
void operator delete(void* p, size_t) noexcept { CountedFree(p); }
void operator delete[](void* p, size_t) noexcept { CountedFree(p); }

namespace {

using namespace ward::model;

// The line has the form "ssh-rsa <base64 of random bytes> key<n>@workstation", so each key text
// differs.
std::string RandomKeyLine(int n) {
  // The size of a 2048-bit RSA public key line; the model stores key text without parsing it.
  std::string blob = "\0\0\0\7ssh-rsa" + ward::platform::RandomBytes(268);
  return "ssh-rsa " + ward::platform::Base64Encode(blob) + " key" + std::to_string(n) + "@workstation";
}

// Built once and shared by all four benchmarks, so the model and pugixml handle the same text. It
// has 10000 users, each with two keys, two virtual folders and event handler lists.
const std::string& Document() {
  static const std::string doc = [] {
    TSSHUserCfg cfg;
    for (int i = 0; i < 10000; ++i) {
      auto& u = cfg.Users()->Add();
      const std::string name = "user" + std::to_string(i);
      u.SetUsername(name);
      u.SetDescription("Benchmark account number " + std::to_string(i));
      u.SetSalt("1A2B3C4D");
      u.SetPasswordHash(ward::platform::Md5HexOfBytes(name));
      for (int k = 0; k < 2; ++k) {
        auto& key = u.PubKeys()->Add();
        key.SetKeyName("key " + std::to_string(k));
        // The key number i*2+k is unique within the document; user 3's second key is key7.
        key.PubKey()->SetLines({RandomKeyLine(i * 2 + k)});
      }
      u.SetHomeDir("D:\\SFTP\\home\\" + name);
      u.Permissions()->SetcanGetFile(true);
      u.Permissions()->SetcanListDir(true);
      for (int f = 0; f < 2; ++f) {
        auto& vf = u.VirtualFolders()->Add();
        vf.SetVirtualDir("share" + std::to_string(f));
        // Actual folders cycle through 50 team directories by i % 50.
        vf.SetActualDir("E:\\Shares\\team" + std::to_string(i % 50) + "\\share" + std::to_string(f));
        vf.Permissions()->SetcanPutFile(f == 1);
        vf.SetVisible(true);
      }
      u.SetAuthTypes(6);
      u.SetAllowSFTP(true);
      u.SetAutoDisable(i % 3 == 0);
      // Every third user, starting with user 0, has AutoDisable on and a disable date.
      if (i % 3 == 0) u.SetAutoDisWhen(45000.25 + i);
      u.SetAllowedIPs("192.168.0.0/255.255.0.0");
      u.EventHandlers()->OnAuthPwd()->Add("C:\\Scripts\\audit-login.vbs");
      u.EventHandlers()->OnFileUploaded()->SetLines({"C:\\Scripts\\scan.cmd", "C:\\Scripts\\notify.vbs"});
    }
    return cfg.AsXML();
  }();
  return doc;
}

// peak_per_doc compares peak memory with document size: a 30 MB peak for a 10 MB document gives
// 3.0.
void Report(benchmark::State& state, size_t peak) {
  const double size = static_cast<double>(Document().size());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Document().size()));
  state.counters["doc_MB"] = size / 1e6;
  state.counters["peak_MB"] = static_cast<double>(peak) / 1e6;
  state.counters["peak_per_doc"] = static_cast<double>(peak) / size;
}

// The model is loaded once, outside the loop. Each window covers one serialization, its returned
// string included.
void BM_UserCfg_AsXML(benchmark::State& state) {
  TSSHUserCfg cfg;
  cfg.SetFromXML(Document());
  size_t peak = 0;
  for (auto _ : state) {
    PeakWindow w;
    std::string xml = cfg.AsXML();
    benchmark::DoNotOptimize(xml.data());
    peak = std::max(peak, w.Peak());
  }
  Report(state, peak);
}

// A new empty model is created with the clock paused, so only SetFromXML is timed. The model's own
// object is allocated before the window opens, so it is not part of the peak.
void BM_UserCfg_SetFromXML(benchmark::State& state) {
  const std::string& xml = Document();
  size_t peak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto cfg = std::make_unique<TSSHUserCfg>();
    state.ResumeTiming();
    {
      PeakWindow w;
      cfg->SetFromXML(xml);
      peak = std::max(peak, w.Peak());
    }
    state.PauseTiming();
    // The count check and the destruction run with the clock paused, so neither is part of the
    // time.
    if (cfg->Users()->Count() != 10000) state.SkipWithError("wrong user count");
    cfg.reset();
    state.ResumeTiming();
  }
  Report(state, peak);
}

// The document object is created inside the window, so its allocations count toward the peak.
// load_buffer parses its own copy of the text, and that copy counts too.
void BM_Pugi_LoadBuffer(benchmark::State& state) {
  const std::string& xml = Document();
  size_t peak = 0;
  for (auto _ : state) {
    PeakWindow w;
    pugi::xml_document doc;
    if (!doc.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8))
      state.SkipWithError("parse failed");
    peak = std::max(peak, w.Peak());
  }
  Report(state, peak);
}

// Collects pugixml's save output into one string, much as AsXML returns one.
struct StringWriter : pugi::xml_writer {
  std::string out;
  void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
};

// The text is parsed once, outside the loop. Each iteration saves into a fresh writer.
void BM_Pugi_Save(benchmark::State& state) {
  pugi::xml_document doc;
  doc.load_buffer(Document().data(), Document().size(), pugi::parse_default, pugi::encoding_utf8);
  size_t peak = 0;
  for (auto _ : state) {
    PeakWindow w;
    StringWriter writer;
    doc.save(writer);
    benchmark::DoNotOptimize(writer.out.data());
    peak = std::max(peak, w.Peak());
  }
  Report(state, peak);
}

// Each benchmark runs for at least two seconds. Registration order sets run order: writing first,
// then reading.
BENCHMARK(BM_UserCfg_AsXML)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_Pugi_Save)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_UserCfg_SetFromXML)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_Pugi_LoadBuffer)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace

// A custom main, so that pugixml's allocator is replaced before any benchmark runs.
int main(int argc, char** argv) {
  // pugixml allocates with malloc unless told otherwise; count its memory too.
  pugi::set_memory_management_functions(CountedAlloc, CountedFree);
  benchmark::Initialize(&argc, argv);
  // Flags that Google Benchmark does not recognise end the run with code 1.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

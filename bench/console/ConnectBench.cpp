// The console's connect sequence ("Connect!" to the connected window: login, both documents, the
// clean-up of the users, the version, the settings pages and the users grid filled) against a
// ward-devserver holding 10,000 users, compared with the same four calls and model loads made without
// any window. Then the users page: filling and sorting the grid over 100,000 users held in memory, and
// adding one user end to end (dialog, grid, upload) against the same server, compared with a bare
// SetUsers of the same document.
//
//   bench_console [--benchmark_...]   (QT_QPA_PLATFORM=offscreen is set when no platform is given)
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/settings/UAddEditNet.h"
#include "console/shell/UMain.h"
#include "console/users/UAddEditUsr.h"
#include "console/users/UUsersPage.h"
#include "console/users/UsersModel.h"
#include "gui/Messages.h"
#include "mgmt/Helpers.h"
#include "mgmt/Transport.h"
#include "mgmt/UMgmtFuncs.h"
#include "model/UConfig3.h"
#include "model/UUserList.h"
#include "platform/Memory.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace ward;

constexpr int kUsers = 10000;

int Run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// ward-devserver with 10,000 users (two virtual folders, one public key and two scripts each).
class Server {
 public:
  Server() {
    char tmpl[] = "/tmp/ward-bench-console-XXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
    dir_ = tmpl;
    const std::string bin = std::string(WARD_BIN_DIR) + "/ward-devserver";
    if (Run({bin, "init", (dir_ / "data").string()}) != 0) throw std::runtime_error("init failed");
    if (Run({"/usr/bin/ssh-keygen", "-q", "-t", "rsa", "-b", "2048", "-N", "", "-f",
             (dir_ / "k").string()}) != 0)
      throw std::runtime_error("ssh-keygen failed");
    std::string pub;
    std::getline(std::ifstream(dir_ / "k.pub"), pub);

    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    const std::string devnull = "/dev/null";
    posix_spawn_file_actions_addopen(&fa, STDERR_FILENO, devnull.c_str(), O_WRONLY, 0);
    std::vector<std::string> args = {bin,        "serve",      "--data", (dir_ / "data").string(),
                                     "--listen", "127.0.0.1:0"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), environ) != 0)
      throw std::runtime_error("spawn");
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    std::string line;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n') line += c;
    close(fds[0]);
    port_ = std::stoi(line.substr(line.rfind(':') + 1));

    model::TSSHUserCfg users;
    for (int i = 0; i < kUsers; ++i) {
      auto& u = users.Users()->Add();
      u.SetUsername("user" + std::to_string(i));
      u.VirtualFolders()->Add().SetVirtualDir("/home");
      u.VirtualFolders()->Add().SetVirtualDir("/shared");
      u.PubKeys()->Add().SetPubKey(std::vector<std::string>{pub});
      u.EventHandlers()->OnSftpBeforeGetFile()->Add("C:\\Scripts\\login" + std::to_string(i) + ".vbs");
      u.EventHandlers()->OnSftpClosed()->Add("C:\\Scripts\\logout.vbs");
    }
    auto funx = Bare();
    if (!funx.second->Login(mgmt::MD5Hex("")) || !funx.second->SetUsers(users.AsXML()))
      throw std::runtime_error("storing the users failed");
    usersDocBytes_ = funx.second->GetUsers().size();
  }
  ~Server() {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  std::pair<std::unique_ptr<mgmt::ClientModule>, std::unique_ptr<mgmt::TSSHDMgmtFunx>> Bare() const {
    auto s = mgmt::TransportSettings::ForConsole();
    s.ServerPort = static_cast<uint32_t>(port_);
    auto module = std::make_unique<mgmt::ClientModule>(s);
    auto funx = std::make_unique<mgmt::TSSHDMgmtFunx>(module.get());
    return {std::move(module), std::move(funx)};
  }
  int Port() const { return port_; }
  size_t UsersDocBytes() const { return usersDocBytes_; }

 private:
  fs::path dir_;
  pid_t pid_ = 0;
  int port_ = 0;
  size_t usersDocBytes_ = 0;
};

Server& TheServer() {
  static Server server;
  return server;
}

// Minor page faults of the whole process (every thread) so far: fresh memory the kernel had to supply,
// the main cost of handling 41 MB documents next to the copying itself.
double PageFaults() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_minflt);
}

// A message sink that fails loudly: the measured path shows no message.
class NoMessages : public gui::IMessages {
 public:
  void Warning(const QString& t) override { throw std::runtime_error("warning: " + t.toStdString()); }
  void Information(const QString& t) override { throw std::runtime_error("info: " + t.toStdString()); }
  void Error(const QString& t) override { throw std::runtime_error("error: " + t.toStdString()); }
  bool Confirm(const QString& t) override { throw std::runtime_error("question: " + t.toStdString()); }
};

void BM_ConnectInConsole(benchmark::State& state) {
  Server& server = TheServer();
  NoMessages messages;
  console::TMainForm form(&messages);
  form.show();
  QApplication::processEvents();
  const std::string port = std::to_string(server.Port());
  double faults = 0;
  for (auto _ : state) {
    const double before = PageFaults();
    form.ConnectToServer(QString(), port, "127.0.0.1");
    if (!form.Connected() || form.UCfg().Users()->Count() != kUsers) state.SkipWithError("not connected");
    QApplication::processEvents();  // the connected window painted
    faults += PageFaults() - before;
    state.PauseTiming();
    form.Disconnect();
    state.ResumeTiming();
  }
  state.counters["users_doc_bytes"] = static_cast<double>(server.UsersDocBytes());
  state.counters["page_faults"] = benchmark::Counter(faults, benchmark::Counter::kAvgIterations);
}

void BM_BareCallsAndModelLoads(benchmark::State& state) {
  Server& server = TheServer();
  double faults = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto [module, funx] = server.Bare();
    model::TSSHDConfig conf;
    model::TSSHUserCfg users;
    state.ResumeTiming();
    const double before = PageFaults();
    if (!funx->Login(mgmt::MD5Hex(""))) state.SkipWithError("login refused");
    conf.SetFromXML(funx->GetConf());
    users.SetFromXML(funx->GetUsers());
    const auto version = funx->GetVersion();
    benchmark::DoNotOptimize(version);
    if (users.Users()->Count() != kUsers) state.SkipWithError("users missing");
    faults += PageFaults() - before;
    state.PauseTiming();
    funx->Logout();
    state.ResumeTiming();
  }
  state.counters["page_faults"] = benchmark::Counter(faults, benchmark::Counter::kAvgIterations);
}

// The users page on its own, over a user database held in memory.
class MemoryContext : public console::ConsoleContext {
 public:
  model::TSSHDConfig& Conf() override { return conf; }
  model::TSSHUserCfg& UCfg() override { return users; }
  mgmt::TSSHDMgmtFunx& Funx() override { throw std::runtime_error("no server"); }
  gui::IMessages& Messages() override { return messages; }
  void ConnectionDropped() override {}
  console::BrowseOutcome BrowseRemote(const console::RemoteBrowseRequest&, QString&) override {
    return console::BrowseOutcome::Cancel;
  }
  void UpdateActions() override {}
  void SetUsersChanged() override {}

  model::TSSHDConfig conf;
  model::TSSHUserCfg users;
  NoMessages messages;
};

constexpr int kGridUsers = 100000;

struct GridFixture {
  GridFixture() : page(ctx, netDlg, [] { return QString(); }) {
    for (int i = 0; i < kGridUsers; ++i) {
      auto& u = ctx.users.Users()->Add();
      // Names in an order unlike the database order, so that every sort moves rows.
      u.SetUsername("user" + std::to_string((i * 7919) % kGridUsers));
      u.SetHomeDir("C:\\Users\\user" + std::to_string(i));
      u.SetAccountStatus(i % 5 == 0 ? model::asDisabled : model::asEnabled);
      u.SetAllowSFTP(i % 2 == 0);
    }
    page.resize(900, 600);
    page.show();
    QApplication::processEvents();
  }
  MemoryContext ctx;
  console::TNetDlg netDlg;
  console::TUsersPage page;
};

// Windows made lazily and ended by main while the application still exists.
std::unique_ptr<GridFixture> gGrid;
NoMessages gFormMessages;
std::unique_ptr<console::TMainForm> gForm;

GridFixture& Grid() {
  if (!gGrid) gGrid = std::make_unique<GridFixture>();
  return *gGrid;
}

// FillUserGrid over 100,000 users, then the grid painted; the whole is one turn of the event loop, so
// the longest iteration is the longest stall the window shows while filling.
void BM_FillUserGrid(benchmark::State& state) {
  GridFixture& g = Grid();
  double longest = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    g.page.FillUserGrid();
    QApplication::processEvents();
    longest = std::max(
        longest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    if (g.page.Proxy().rowCount() != kGridUsers) state.SkipWithError("rows missing");
  }
  state.counters["longest_stall_ms"] = longest;
}

// A click on the "Username" header (each click reverses the order), then the grid painted.
void BM_SortUsersByUsername(benchmark::State& state) {
  GridFixture& g = Grid();
  g.page.FillUserGrid();
  QApplication::processEvents();
  for (auto _ : state) {
    g.page.HeaderClicked(2);
    QApplication::processEvents();
  }
  if (g.page.fLastSort != 2) state.SkipWithError("not sorted by user name");
}

// The connected console for the add benchmarks; the added user is taken out again (locally) between
// iterations, so every upload carries 10,001 users.
console::TMainForm& ConnectedForm() {
  if (!gForm) gForm = std::make_unique<console::TMainForm>(&gFormMessages);
  if (!gForm->Connected()) {
    gForm->show();
    gForm->ConnectToServer(QString(), std::to_string(TheServer().Port()), "127.0.0.1");
  }
  return *gForm;
}

// "Add", the dialog filled and confirmed, the grid refilled and the database uploaded.
void BM_AddOneUserInConsole(benchmark::State& state) {
  console::TMainForm& form = ConnectedForm();
  int n = 0;
  for (auto _ : state) {
    const std::string name = "added" + std::to_string(n++);
    QTimer::singleShot(0, [&] {
      auto* d = qobject_cast<console::TUserDlg*>(QApplication::activeModalWidget());
      if (!d) return;
      d->edUsername()->setText(QString::fromStdString(name));
      d->edHomeDir()->setText(QStringLiteral("C:\\Users\\added"));
      d->btnOK()->click();
    });
    form.actAddUser->trigger();
    state.PauseTiming();
    model::TSSHUserCollection& users = *form.UCfg().Users();
    if (form.fUsersChg || users.Count() != kUsers + 1 || users.Items(users.Count() - 1).Username() != name)
      state.SkipWithError("the user was not added and saved");
    users.Delete(users.Count() - 1);
    form.UsersPage()->FillUserGrid();
    state.ResumeTiming();
  }
}

// SetUsers alone with the document the console sends (10,001 users), on a session of its own.
void BM_BareSetUsersSameDocument(benchmark::State& state) {
  console::TMainForm& form = ConnectedForm();
  form.UCfg().Users()->Add().SetUsername("added");
  form.UCfg().Users()->Items(kUsers).SetHomeDir("C:\\Users\\added");
  const std::string doc = form.UCfg().AsXML();
  form.UCfg().Users()->Delete(kUsers);
  auto [module, funx] = TheServer().Bare();
  if (!funx->Login(mgmt::MD5Hex(""))) state.SkipWithError("login refused");
  for (auto _ : state) {
    if (!funx->SetUsers(doc)) state.SkipWithError("refused");
  }
  state.counters["users_doc_bytes"] = static_cast<double>(doc.size());
}

// CPU is the whole process's (the console makes its calls on a worker thread).
BENCHMARK(BM_ConnectInConsole)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->MinTime(3.0);
BENCHMARK(BM_BareCallsAndModelLoads)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->MinTime(3.0);
BENCHMARK(BM_FillUserGrid)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_SortUsersByUsername)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_AddOneUserInConsole)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->MinTime(3.0);
BENCHMARK(BM_BareSetUsersSameDocument)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->MinTime(3.0);

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Machine-wide and per-user stores of the benchmark's own, so that no real ones are touched.
  char tmpl[] = "/tmp/ward-bench-console-home-XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  setenv("WARDMERE_COMMON_APPDATA", tmpl, 1);
  setenv("XDG_CONFIG_HOME", tmpl, 1);
  // The console's process, as wardconsole's main sets it up; both columns run under it.
  ward::platform::KeepFreedHeapForReuse();
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  gForm.reset();
  gGrid.reset();
  std::error_code ec;
  fs::remove_all(tmpl, ec);
  return 0;
}

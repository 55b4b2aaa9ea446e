#pragma once
// Support for the shell, connect-dialog and browser tests: temporary folders, the real ward-devserver on
// a loopback port, an isolated machine-wide folder and settings store, and a way to act inside a modal
// dialog the way an administrator would.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "gui/testing/RecordingMessages.h"
#include "mgmt/Helpers.h"
#include "mgmt/Transport.h"
#include "mgmt/UMgmtFuncs.h"
#include "tests/common/TempDir.h"

extern char** environ;

namespace ward::console::test {

using ::ward::test::TempDir;

inline void WriteFile(const std::filesystem::path& p, const std::string& bytes) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

inline std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The machine-wide folder ($WARDMERE_COMMON_APPDATA), the user's data folder ($XDG_DATA_HOME) and the
// per-user settings store of one test, all in a temporary folder, so that no test touches the real ones.
class IsolatedMachine {
 public:
  IsolatedMachine() {
    // As in the console itself: a server stopped by a test must fail a call, not end the test program.
    signal(SIGPIPE, SIG_IGN);
    setenv("WARDMERE_COMMON_APPDATA", (tmp_.path / "common").string().c_str(), 1);
    setenv("XDG_DATA_HOME", (tmp_.path / "userdata").string().c_str(), 1);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString((tmp_.path / "user").string()));
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                       QString::fromStdString((tmp_.path / "user").string()));
  }
  ~IsolatedMachine() {
    unsetenv("WARDMERE_COMMON_APPDATA");
    unsetenv("XDG_DATA_HOME");
  }
  std::filesystem::path Common() const { return tmp_.path / "common"; }
  std::filesystem::path RecentFile() const { return Common() / "Wardmere" / "recent.lst"; }
  // The list of a user who cannot write the machine-wide folder.
  std::filesystem::path UserData() const { return tmp_.path / "userdata" / "wardmere"; }
  std::filesystem::path UserRecentFile() const { return UserData() / "recent.lst"; }
  const std::filesystem::path& Root() const { return tmp_.path; }

 private:
  TempDir tmp_;
};

inline int RunProgram(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// ward-devserver on 127.0.0.1 with a port of its choosing, serving a fresh data folder.
class DevServer {
 public:
  DevServer() {
    data_ = tmp_.path / "data";
    if (RunProgram({Binary(), "init", data_.string()}) != 0)
      throw std::runtime_error("ward-devserver init failed");
  }
  ~DevServer() { Stop(); }
  DevServer(const DevServer&) = delete;
  DevServer& operator=(const DevServer&) = delete;

  static std::string Binary() { return std::string(WARD_BIN_DIR) + "/ward-devserver"; }
  const std::filesystem::path& Data() const { return data_; }
  std::filesystem::path DriveC() const { return data_ / "sandbox" / "C"; }

  // extra: more serve options, for example {"--version", "5.3.4.0"}.
  void Start(const std::vector<std::string>& extra = {}) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    std::vector<std::string> args = {Binary(), "serve", "--data", data_.string(), "--listen", "127.0.0.1:0"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const int rc = posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    if (rc != 0) {
      close(fds[0]);
      throw std::runtime_error("cannot start ward-devserver");
    }
    std::string line;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n') line += c;
    close(fds[0]);
    const size_t colon = line.rfind(':');
    if (line.rfind("listening on ", 0) != 0 || colon == std::string::npos) {
      Stop();
      throw std::runtime_error("ward-devserver did not start: " + line);
    }
    port_ = std::stoi(line.substr(colon + 1));
  }

  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = 0;
  }

  int Port() const { return port_; }
  std::string PortText() const { return std::to_string(port_); }

  // A logged-in session of its own, to prepare or read back what the server holds.
  std::unique_ptr<mgmt::TSSHDMgmtFunx> Admin(const std::string& password = "") {
    auto s = mgmt::TransportSettings::ForConsole();
    s.ServerPort = static_cast<uint32_t>(port_);
    adminModules_.push_back(std::make_unique<mgmt::ClientModule>(s));
    auto funx = std::make_unique<mgmt::TSSHDMgmtFunx>(adminModules_.back().get());
    if (!funx->Login(mgmt::MD5Hex(password))) throw std::runtime_error("admin login refused");
    return funx;
  }

 private:
  TempDir tmp_;
  std::filesystem::path data_;
  pid_t pid_ = 0;
  int port_ = 0;
  std::vector<std::unique_ptr<mgmt::ClientModule>> adminModules_;
};

// Acts inside the next modal dialog of type T once it is on screen, as a person would; the action runs
// once. Keep the returned object alive until the dialog has been handled.
template <typename T>
std::unique_ptr<QTimer> WhenModal(std::function<void(T*)> act) {
  auto timer = std::make_unique<QTimer>();
  timer->setInterval(10);
  QTimer* t = timer.get();
  QObject::connect(t, &QTimer::timeout, t, [t, act] {
    auto* dlg = qobject_cast<T*>(QApplication::activeModalWidget());
    if (!dlg || !dlg->isVisible()) return;
    t->stop();
    act(dlg);
  });
  timer->start();
  return timer;
}

// Texts of the messages of one kind, in the order shown.
inline std::vector<QString> Texts(const gui::testing::RecordingMessages& m, gui::testing::TMessageKind kind) {
  std::vector<QString> out;
  for (const auto& s : m.shown) {
    if (s.kind == kind) out.push_back(s.text);
  }
  return out;
}

}  // namespace ward::console::test

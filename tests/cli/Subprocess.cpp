/*
 * Starts test programs with posix_spawn and collects what they write. RunProcess polls both output
 * pipes until each reaches end of file, and only then reaps the child. BackgroundProcess keeps
 * just the read end of stdout, splits it into lines on demand, and ends the child in its
 * destructor. Pipe ends are close-on-exec and owned by Pipe until taken, so no child inherits a
 * stray end.
 */
#include "Subprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <system_error>

// POSIX leaves it to the program to declare environ.
extern char** environ;

namespace ward::cli::test {
namespace {

struct Pipe {
  int fd[2] = {-1, -1};
  Pipe() {
    if (pipe2(fd, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
  }
  ~Pipe() {
    for (int f : fd)
      if (f >= 0) close(f);
  }
  // Take hands ownership to the caller: the slot becomes -1, so the destructor no longer closes
  // that end.
  int Take(int i) {
    const int f = fd[i];
    fd[i] = -1;
    return f;
  }
};

// Entries are keyed by the text before the first '='. For example, an extra "PATH=/x" replaces the
// inherited PATH. The map also returns the result sorted by name.
std::vector<std::string> MergedEnv(const std::vector<std::string>& extra) {
  std::map<std::string, std::string> vars;
  for (char** e = environ; *e; ++e) {
    const std::string s = *e;
    vars[s.substr(0, s.find('='))] = s;
  }
  for (const auto& s : extra) vars[s.substr(0, s.find('='))] = s;
  std::vector<std::string> out;
  for (auto& [k, v] : vars) out.push_back(v);
  return out;
}

// The pointers point into strings, so they stay valid only while strings is alive and unchanged.
// The final nullptr ends the array, as exec requires.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> p;
  for (auto& s : strings) p.push_back(s.data());
  p.push_back(nullptr);
  return p;
}

// Starts exe with stdin from /dev/null and stdout/stderr on the given pipe ends.
pid_t Spawn(const std::string& exe, const std::vector<std::string>& args, const std::vector<std::string>& env,
            int outFd, int errFd) {
  std::vector<std::string> argv = {exe};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> envv = MergedEnv(env);
  auto argp = Pointers(argv);
  auto envp = Pointers(envv);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // With stdin on /dev/null, a child that reads input sees end of file at once instead of waiting.
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&fa, outFd, 1);
  posix_spawn_file_actions_adddup2(&fa, errFd, 2);
  pid_t pid = -1;
  // The exe is not searched in PATH, so it must be a path. posix_spawn returns its error code
  // rather than setting errno, hence rc below.
  const int rc = posix_spawn(&pid, exe.c_str(), &fa, nullptr, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) throw std::system_error(rc, std::generic_category(), "spawn " + exe);
  return pid;
}

int WaitExit(pid_t pid) {
  int status = 0;
  // A wait cut short by a signal is simply retried.
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) throw std::system_error(errno, std::generic_category(), "waitpid");
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

ProcessResult RunProcess(const std::string& exe, const std::vector<std::string>& args,
                         const std::vector<std::string>& env) {
  Pipe out, err;
  const pid_t pid = Spawn(exe, args, env, out.fd[1], err.fd[1]);
  // The parent must drop its copies of the write ends, or read would never see end of file after
  // the child exits.
  close(out.Take(1));
  close(err.Take(1));
  ProcessResult r;
  // Both streams are drained together so a child blocked on a full stderr pipe cannot stall a
  // parent reading only stdout.
  pollfd fds[2] = {{out.fd[0], POLLIN, 0}, {err.fd[0], POLLIN, 0}};
  std::string* sinks[2] = {&r.out, &r.err};
  int open = 2;
  while (open > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "poll");
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buf[4096];
      // End of file (0) or an error (-1) closes the stream. Setting its fd to -1 makes poll ignore
      // it, while Pipe still closes the descriptor.
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<size_t>(n));
      } else {
        fds[i].fd = -1;
        --open;
      }
    }
  }
  r.exitCode = WaitExit(pid);
  return r;
}

BackgroundProcess::BackgroundProcess(const std::string& exe, const std::vector<std::string>& args) {
  Pipe out;
  // If /dev/null cannot be opened, the child writes its stderr to the test's own.
  const int devnull = open("/dev/null", O_WRONLY | O_CLOEXEC);
  pid_ = Spawn(exe, args, {}, out.fd[1], devnull >= 0 ? devnull : 2);
  if (devnull >= 0) close(devnull);
  // Only the read end is kept. The Pipe destructor closes the write end, so end of file arrives
  // once the child exits.
  outFd_ = out.Take(0);
}

BackgroundProcess::~BackgroundProcess() {
  if (outFd_ >= 0) close(outFd_);
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  // Up to 100 checks 20 ms apart allow about 2 s after SIGTERM before SIGKILL.
  for (int i = 0; i < 100; ++i) {
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
    usleep(20000);
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
}

std::string BackgroundProcess::ReadLine(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // A single read may bring several lines, so buffered lines are served before polling again.
    if (const auto nl = buffered_.find('\n'); nl != std::string::npos) {
      std::string line = buffered_.substr(0, nl);
      buffered_.erase(0, nl + 1);
      return line;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) throw std::runtime_error("no line from the background program in time");
    pollfd p{outFd_, POLLIN, 0};
    // Timeout or interruption just loops back, and the deadline check above then throws.
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buf[1024];
    const ssize_t n = read(outFd_, buf, sizeof buf);
    if (n <= 0) throw std::runtime_error("the background program ended its output: " + buffered_);
    buffered_.append(buf, static_cast<size_t>(n));
  }
}

TempDir::TempDir() {
  // mkdtemp replaces XXXXXX in place and creates the folder.
  std::string tmpl = (std::filesystem::temp_directory_path() / "wardctl-test-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::system_error(errno, std::generic_category(), "mkdtemp");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing; removal failures are ignored.
  std::filesystem::remove_all(path_, ec);
}

}  // namespace ward::cli::test

/*
 * Starts the server binary as a child process for a test and owns its lifetime. The constructor
 * spawns it with "serve", a data folder and a loopback listen address on port 0. It sends the
 * child's standard output into a pipe and appends its standard error to a log beside the data
 * folder. It then reads the first output line to learn the port that was chosen. Stop and Kill
 * signal the child and reap it, then set pid_ to -1, so the destructor only has the pipe left to
 * close. RunShell is a separate helper that returns a shell command's exit code and output.
 */
#pragma once
// Runs the real ward-devserver binary for a test: "serve" on 127.0.0.1 with port 0, the port read from
// its "listening on" line. The destructor ends it with SIGTERM (or it can be killed hard).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace ward::devserver::test {

inline std::string DevServerBinary() {
  return std::string(WARD_BIN_DIR) + "/ward-devserver";
}

struct RunResult {
  int exitCode = -1;
  std::string out;
};

// Runs a shell command and captures its standard output.
inline RunResult RunShell(const std::string& command) {
  RunResult r;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int status = ::pclose(p);
  // exitCode stays -1 when popen fails or when the command was ended by a signal rather than by
  // exiting.
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

class ServerProcess {
 public:
  ServerProcess(const std::filesystem::path& dataDir, std::vector<std::string> extraArgs = {}) {
    std::vector<std::string> args = {DevServerBinary(), "serve",    "--data",
                                     dataDir.string(),  "--listen", "127.0.0.1:0"};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    // For a data folder /t/data the log is /t/data.server-stderr.log; O_APPEND keeps what earlier
    // runs wrote when the same folder is started again.
    errFile_ = dataDir.parent_path() / (dataDir.filename().string() + ".server-stderr.log");

    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    // The child's copy of the read end is closed, so this process is the only reader of the pipe.
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    posix_spawn_file_actions_addopen(&fa, 2, errFile_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int rc = posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    ::close(fds[1]);
    if (rc != 0) {
      ::close(fds[0]);
      throw std::runtime_error("cannot start " + args[0]);
    }
    out_ = fds[0];

    // Wait for "listening on HOST:PORT".
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Reads one byte at a time so that nothing past the first line is consumed. Each poll waits
    // only for what is left of the 30-second deadline. A timeout, an error or end of file ends the
    // loop and leaves a partial line.
    while (line.find('\n') == std::string::npos) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd p{out_, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
      char c;
      if (::read(out_, &c, 1) != 1) break;
      line += c;
    }
    const std::string prefix = "listening on 127.0.0.1:";
    if (!line.starts_with(prefix)) {
      Kill(SIGKILL);
      throw std::runtime_error("ward-devserver did not start; said \"" + line + "\"");
    }
    port_ = std::stoi(line.substr(prefix.size()));
  }

  ~ServerProcess() {
    if (pid_ > 0) Stop();
    if (out_ >= 0) ::close(out_);
  }
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  int Port() const { return port_; }
  pid_t Pid() const { return pid_; }
  const std::filesystem::path& StderrFile() const { return errFile_; }

  // SIGTERM and wait; the exit code (-1 when it died of a signal).
  int Stop() { return Kill(SIGTERM); }

  int Kill(int sig) {
    if (pid_ <= 0) return -1;
    ::kill(pid_, sig);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    // waitpid blocks until the child ends, so the process is reaped when Kill returns; a child
    // ended by a signal gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int port_ = 0;
  std::filesystem::path errFile_;
};

}  // namespace ward::devserver::test

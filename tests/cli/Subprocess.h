#pragma once
// Runs real programs for the tests: wardctl as a one-shot process, ward-devserver in the background.
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace ward::cli::test {

struct ProcessResult {
  int exitCode = -1;  // -1 when the process ended by a signal
  std::string out;
  std::string err;
};

// Runs exe with args, the current environment plus env ("NAME=value" entries override), stdin empty;
// captures both output streams and waits for the end.
ProcessResult RunProcess(const std::string& exe, const std::vector<std::string>& args,
                         const std::vector<std::string>& env = {});

// A program running in the background; stopped (SIGTERM, then SIGKILL) when the object goes.
class BackgroundProcess {
 public:
  BackgroundProcess(const std::string& exe, const std::vector<std::string>& args);
  ~BackgroundProcess();
  BackgroundProcess(const BackgroundProcess&) = delete;
  BackgroundProcess& operator=(const BackgroundProcess&) = delete;

  // The next line the program writes to stdout; throws std::runtime_error when the program ends or
  // nothing comes within the timeout.
  std::string ReadLine(std::chrono::milliseconds timeout);
  pid_t Pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int outFd_ = -1;
  std::string buffered_;
};

// A fresh folder under the system's temporary folder, removed with its content when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace ward::cli::test

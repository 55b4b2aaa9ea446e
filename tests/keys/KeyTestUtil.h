#pragma once
// Temporary folders and running the real ssh-keygen / puttygen for interop checks.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include "tests/common/TempDir.h"

namespace ward::keys::testing {

namespace fs = std::filesystem;

using ::ward::test::TempDir;

struct CommandResult {
  int exitCode = -1;
  std::string out;  // standard output (and standard error when the command merges it)
};

// Runs a shell command; paths passed in are our own temporary paths, so no quoting beyond '...' is needed.
inline CommandResult RunCommand(const std::string& command) {
  CommandResult r;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return r;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), pipe)) > 0) r.out.append(buf.data(), n);
  const int status = pclose(pipe);
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

inline std::string Q(const fs::path& p) {
  return "'" + p.string() + "'";
}

inline std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void WriteFile(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary);
  out << bytes;
}

// "SHA1:<unpadded base64>" as ssh-keygen -l -E sha1 prints it, or "" when ssh-keygen refuses the file.
inline std::string SshKeygenSha1(const fs::path& keyFile) {
  const CommandResult r = RunCommand("ssh-keygen -l -E sha1 -f " + Q(keyFile) + " 2>/dev/null");
  if (r.exitCode != 0) return "";
  const size_t at = r.out.find("SHA1:");
  if (at == std::string::npos) return "";
  return r.out.substr(at, r.out.find(' ', at) - at);
}

}  // namespace ward::keys::testing

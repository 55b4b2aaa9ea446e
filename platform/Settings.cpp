/*
 * Looks a setting up in the environment first, then by scanning the settings file line by line,
 * then falls back to the default. The file is opened and read again on every call; nothing is
 * cached.
 */
#include "platform/Settings.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace ward::platform {
namespace {

std::filesystem::path SettingsFile() {
  // Empty variables are skipped like unset ones. When no variable is usable, the empty path
  // returned last makes Setting skip the file.
  if (const char* f = std::getenv("WARDMERE_SETTINGS_FILE"); f && *f) return f;
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x)
    return std::filesystem::path(x) / "wardmere" / "wardmere.conf";
  if (const char* h = std::getenv("HOME"); h && *h)
    return std::filesystem::path(h) / ".config" / "wardmere" / "wardmere.conf";
  return {};
}

std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  const auto e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

}  // namespace

std::string Setting(const std::string& name, const std::string& defaultValue) {
  const std::string env = "WARDMERE_" + name;
  // A variable that is set but empty still wins, and the empty string is returned.
  if (const char* v = std::getenv(env.c_str())) return v;
  const auto file = SettingsFile();
  if (!file.empty()) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
      line = Trim(line);
      if (line.empty() || line[0] == '#') continue;
      const auto eq = line.find('=');
      if (eq == std::string::npos) continue;
      // Names and values are trimmed and compared exactly, and the first matching line wins: "A =
      // 1" followed by "A=2" gives "1".
      if (Trim(line.substr(0, eq)) == name) return Trim(line.substr(eq + 1));
    }
  }
  return defaultValue;
}

}  // namespace ward::platform

#include "platform/AppData.h"

#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "platform/Settings.h"

namespace ward::platform {
namespace {

constexpr char kDefaultCommonAppData[] = "/var/lib";

}  // namespace

std::filesystem::path CommonAppDataDir() {
  // An empty setting names no folder; a relative "Wardmere" would land wherever the program was started.
  const std::string dir = Setting("COMMON_APPDATA", kDefaultCommonAppData);
  return dir.empty() ? std::filesystem::path(kDefaultCommonAppData) : std::filesystem::path(dir);
}

std::filesystem::path WardmereDataDir() {
  return CommonAppDataDir() / "Wardmere";
}

std::filesystem::path UserDataDir() {
  // Relative values are not valid base folders and are ignored, as the XDG base-directory rules say.
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x == '/')
    return std::filesystem::path(x) / "wardmere";
  if (const char* h = std::getenv("HOME"); h && *h == '/')
    return std::filesystem::path(h) / ".local" / "share" / "wardmere";
  return {};
}

bool CanWriteInto(const std::filesystem::path& folder) {
  if (folder.empty()) return false;
  std::filesystem::path p = std::filesystem::absolute(folder).lexically_normal();
  for (;;) {
    std::error_code ec;
    const auto status = std::filesystem::status(p, ec);
    if (std::filesystem::exists(status)) {
      return std::filesystem::is_directory(status) && ::access(p.c_str(), W_OK | X_OK) == 0;
    }
    if (!p.has_relative_path()) return false;  // not even the root exists
    p = p.parent_path();
  }
}

std::filesystem::path SharedOrUserDataFile(const std::string& name) {
  const std::filesystem::path shared = WardmereDataDir();
  if (CanWriteInto(shared)) return shared / name;
  const std::filesystem::path own = UserDataDir();
  if (CanWriteInto(own)) return own / name;
  return shared / name;
}

}  // namespace ward::platform

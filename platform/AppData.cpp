#include "platform/AppData.h"

#include <cstdlib>

namespace ward::platform {

std::filesystem::path CommonAppDataDir() {
  if (const char* v = std::getenv("WARDMERE_COMMON_APPDATA"); v && *v) return v;
  return "/var/lib";
}

std::filesystem::path WardmereDataDir() { return CommonAppDataDir() / "Wardmere"; }

}  // namespace ward::platform

#pragma once
#include <filesystem>

namespace ward::platform {

// The machine-wide application-data folder: $WARDMERE_COMMON_APPDATA when set, else /var/lib.
std::filesystem::path CommonAppDataDir();
// <machine-wide folder>/Wardmere, where the programs keep sshdconf.xml and recent.lst.
std::filesystem::path WardmereDataDir();

}  // namespace ward::platform

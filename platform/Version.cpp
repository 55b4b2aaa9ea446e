/*
 * Packs the four build-time version numbers into one 64-bit value, 16 bits each, and formats such
 * a value as dotted text.
 */
#include "platform/Version.h"

namespace ward::platform {

uint64_t ProgramFileVersion() {
#if defined(WARD_VERSION_MAJOR) && defined(WARD_VERSION_MINOR) && defined(WARD_VERSION_PATCH) && \
    defined(WARD_VERSION_TWEAK)
  // "+ 0" keeps a part the project version leaves out (defined empty) at 0.
  const uint64_t parts[4] = {WARD_VERSION_MAJOR + 0ULL, WARD_VERSION_MINOR + 0ULL, WARD_VERSION_PATCH + 0ULL,
                             WARD_VERSION_TWEAK + 0ULL};
  return (parts[0] & 0xffff) << 48 | (parts[1] & 0xffff) << 32 | (parts[2] & 0xffff) << 16 |
         (parts[3] & 0xffff);
#else
  return 0;
#endif
}

std::string VersionToString(uint64_t version) {
  return std::to_string(version >> 48 & 0xffff) + "." + std::to_string(version >> 32 & 0xffff) + "." +
         std::to_string(version >> 16 & 0xffff) + "." + std::to_string(version & 0xffff);
}

std::string ProgramVersion() {
  return VersionToString(ProgramFileVersion());
}

}  // namespace ward::platform

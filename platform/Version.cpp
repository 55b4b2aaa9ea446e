#include "platform/Version.h"

namespace ward::platform {

std::string ProgramVersion() { return WARD_VERSION; }

}  // namespace ward::platform

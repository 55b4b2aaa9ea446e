#pragma once
#include <string>

namespace ward::platform {

// The program version compiled into every program, for example "3.2.0".
std::string ProgramVersion();

}  // namespace ward::platform

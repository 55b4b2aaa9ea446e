#pragma once
#include <string>

namespace ward::platform {

// The program version compiled into every program, in the dotted four-number form ("5.4.0.0").
std::string ProgramVersion();

}  // namespace ward::platform

#pragma once
#include <cstdint>
#include <string>

namespace ward::platform {

// The file version built into every program (the stand-in for a version resource): major, minor,
// release and build in 16 bits each, major in the top bits. 0 when the build gave none.
uint64_t ProgramFileVersion();

// "%d.%d.%d.%d" of a file version: the high and low 16 bits of its upper 32-bit word, then of its lower.
std::string VersionToString(uint64_t version);

// The program version in the dotted four-number form ("5.4.0.0"); "0.0.0.0" without one.
std::string ProgramVersion();

}  // namespace ward::platform

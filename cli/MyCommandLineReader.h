#pragma once
// wardctl's option reader: the generic reader plus the help output and Boolean reading.
#include <string>
#include <vector>

#include "cli/CommandLineReader.h"

namespace ward::cli {

// Thrown where the program ends from inside its output (the help); the run returns exitCode. It is not
// a std::exception, so handlers for real failures never catch it.
struct EProgramEnd {
  int exitCode = 0;
};

class TMyCommandLineReader : public TCommandLineReader {
 public:
  using TCommandLineReader::TCommandLineReader;

  // The banner line, then ShowParameterHelp.
  [[noreturn]] void ShowHelp();
  // The help block; then the run ends with exit code 0 (throws EProgramEnd{0}).
  [[noreturn]] void ShowParameterHelp();
  // True only when the option's trimmed, lower-cased text is exactly "true".
  bool ReadFlagOption(const std::string& name);
};

// Declares the 30 string options of wardctl in their fixed order.
void DeclareOptions(TCommandLineReader& reader);

// "wardctl v" and the program version.
std::string Banner();

}  // namespace ward::cli

#include <cstring>
#include <string>

#include "cli/CommandLineReader.h"
#include "cli/WardCtl.h"

namespace ward::cli {
namespace {

bool IsSecretName(const std::string& lowerName) {
  return lowerName == "p" || lowerName == "password" || lowerName == "userpwd" || lowerName == "pkpass";
}

// The option name of an "--name..." or "/name..." argument, lower-cased; "" for anything else.
std::string OptionName(const char* arg, size_t& valueStart) {
  const std::string a = arg;
  size_t start;
  if (a.starts_with("--"))
    start = 2;
  else if (a.starts_with("/"))
    start = 1;
  else
    return {};
  const size_t eq = a.find('=', start);
  valueStart = eq == std::string::npos ? a.size() : eq + 1;
  return LowerText(a.substr(start, (eq == std::string::npos ? a.size() : eq) - start));
}

void Blank(char* from) {
  for (char* c = from; *c; ++c) *c = 'x';
}

}  // namespace

void HideSecretArguments(int argc, char** argv) {
  bool nextIsSecret = false;
  for (int i = 1; i < argc; ++i) {
    char* arg = argv[i];
    size_t valueStart = 0;
    const std::string name = OptionName(arg, valueStart);
    if (!name.empty()) {
      const bool secret = IsSecretName(name);
      if (secret) Blank(arg + valueStart);
      // "--p=" with nothing after it, or "--p" alone, takes its value from the next argument.
      nextIsSecret = secret && arg[valueStart] == '\0';
      continue;
    }
    if (nextIsSecret && arg[0] != '-') Blank(arg);
    nextIsSecret = false;
  }
}

}  // namespace ward::cli

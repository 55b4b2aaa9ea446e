#pragma once
// The option parser of wardctl. It reads "--name=value", "--name value", "/name value" (DOS style) and
// "-x" items from the program's arguments; every argument is one item, so an argument that holds
// blanks is one value. The syntax rules are written down in docs/wardctl.1.
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <vector>

namespace ward::cli {

class ECommandLineParseException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TCommandLineReader {
 public:
  // args are the program's arguments without its own name; out receives the automatic error display.
  TCommandLineReader(std::vector<std::string> args, std::ostream& out);
  virtual ~TCommandLineReader() = default;
  TCommandLineReader(const TCommandLineReader&) = delete;
  TCommandLineReader& operator=(const TCommandLineReader&) = delete;

  // Appends a string option; the name is stored in lower case.
  void declareString(const std::string& name, const std::string& description,
                     const std::string& defaultValue = {});

  // Reads the arguments and sets parsed. On a malformed command line, with automaticalShowError on,
  // writes the list of valid options first; then throws ECommandLineParseException.
  void parse();

  // The last value given, else the declared default. Parses first when needed. An undeclared name
  // throws ECommandLineParseException("Property not found: <name>").
  std::string readString(const std::string& name);
  // True when the option was given on the command line, with or without a value.
  bool existsProperty(const std::string& name);

  // "The following command line options are valid: " and one "--name=<TAB>description" line per option.
  std::string avaibleOptions() const;

  bool parsed() const { return parsed_; }
  // Values given to no option; this tool ignores them.
  const std::vector<std::string>& namelessArguments() const { return nameless_; }

  bool allowDOSStyle = true;
  bool automaticalShowError = true;

 protected:
  std::ostream& out_;

 private:
  struct TOption {
    std::string name;
    std::string description;
    std::string defaultValue;
    std::string value;
    bool found = false;
  };

  TOption* Find(const std::string& lowerName);
  TOption& Require(const std::string& name);
  void ScanArgument(const std::string& arg, TOption*& pending);
  [[noreturn]] void Fail(const std::string& message);

  std::vector<std::string> args_;
  std::vector<TOption> options_;
  std::vector<std::string> nameless_;
  bool parsed_ = false;
};

// Blanks and control characters (every byte up to 0x20) removed at both ends.
std::string TrimText(const std::string& text);
// ASCII letters lowered; other bytes (UTF-8 included) unchanged.
std::string LowerText(std::string text);

}  // namespace ward::cli

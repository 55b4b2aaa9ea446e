/*
 * Implements the generic option reader. Options are declared with defaults and kept in a vector
 * searched by lower-cased name, so matching ignores ASCII case. parse walks the stored arguments
 * once, item by item, and gives each value to the option named just before it, or to the nameless
 * list. The pending option pointer carries over from one argument to the next, which is how
 * "--name value" works across two arguments. readString and existsProperty parse on first use.
 * parse can be run again because it restores every default first. A malformed item goes through
 * Fail, which may print the option list before it throws.
 */
#include "cli/CommandLineReader.h"

#include <ostream>
#include <string_view>

namespace ward::cli {

// Example: "\t ab \n" gives "ab", and an all-blank text gives "". Bytes of 0x80 and above (UTF-8)
// are never trimmed, because of the unsigned cast.
std::string TrimText(const std::string& text) {
  size_t b = 0;
  size_t e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= 0x20) ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= 0x20) --e;
  return text.substr(b, e - b);
}

std::string LowerText(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

TCommandLineReader::TCommandLineReader(std::vector<std::string> args, std::ostream& out)
    : out_(out), args_(std::move(args)) {}

void TCommandLineReader::declareString(const std::string& name, const std::string& description,
                                       const std::string& defaultValue) {
  // The value starts at the default and found starts false; parse resets both to these on every
  // run.
  options_.push_back({LowerText(name), description, defaultValue, defaultValue, false});
}

// Expects a name that is already lower-cased. If a name was declared twice, the first declaration
// wins.
TCommandLineReader::TOption* TCommandLineReader::Find(const std::string& lowerName) {
  for (auto& o : options_)
    if (o.name == lowerName) return &o;
  return nullptr;
}

TCommandLineReader::TOption& TCommandLineReader::Require(const std::string& name) {
  const std::string lower = LowerText(name);
  TOption* o = Find(lower);
  if (!o) throw ECommandLineParseException("Property not found: " + lower);
  return *o;
}

// Declared [[noreturn]], so callers may rely on it never returning after the optional option
// listing.
void TCommandLineReader::Fail(const std::string& message) {
  if (automaticalShowError) out_ << avaibleOptions() << '\n' << std::flush;
  throw ECommandLineParseException(message);
}

std::string TCommandLineReader::avaibleOptions() const {
  std::string text = "The following command line options are valid: \n";
  for (const auto& o : options_) text += "--" + o.name + "=\t" + o.description + "\n";
  return text;
}

// One argument may hold several items: "--name=value" is an option item followed by a value item, and
// text after a closing quote starts a further item. Blanks inside an argument never separate items.
void TCommandLineReader::ScanArgument(const std::string& arg, TOption*& pending) {
  auto takeValue = [&](std::string v) {
    if (pending) {
      pending->value = std::move(v);
      pending = nullptr;
    } else {
      nameless_.push_back(std::move(v));
    }
  };
  // An empty argument, as in --p "", gives the pending option an empty value, so the argument
  // after it is not taken as that option's value.
  if (arg.empty()) {  // the shell passed an explicitly empty value
    takeValue({});
    return;
  }
  size_t pos = 0;
  while (pos < arg.size()) {
    const std::string_view rest = std::string_view(arg).substr(pos);
    const bool dashes = rest.starts_with("--");
    if (dashes || (allowDOSStyle && rest.front() == '/')) {
      const size_t nameStart = pos + (dashes ? 2 : 1);
      const size_t eq = arg.find('=', nameStart);
      const size_t nameEnd = eq == std::string::npos ? arg.size() : eq;
      const std::string name = LowerText(arg.substr(nameStart, nameEnd - nameStart));
      // For "--p=" the argument ends with p still pending, so the next argument becomes its value.
      // For "--p=x" the loop goes on at x.
      pos = eq == std::string::npos ? arg.size() : eq + 1;
      pending = nullptr;
      // enable-/disable- address flag options; none are declared, so the item has no effect.
      if (name.starts_with("enable-") || name.starts_with("disable-")) continue;
      TOption* o = Find(name);
      if (!o) Fail("Unknown option: " + name);
      o->found = true;
      pending = o;
    } else if (rest.front() == '-') {
      // A separate "-5" after "--pkbits" is scanned as a flag group. It clears pending, so pkbits
      // keeps its default.
      if (rest.size() == 1) Fail("Option name expected after \"-\"");
      // A group of one-letter flag abbreviations; none are declared, but "-h" asks for the help.
      if (rest == "-h") {
        if (TOption* h = Find("h")) h->found = true;
      }
      pending = nullptr;
      pos = arg.size();
    } else if (rest.front() == '"' || rest.front() == '\'') {
      // Text after the closing quote is scanned as a further item. In --s='host'x, s gets host and
      // x goes to the nameless list. A missing closing quote takes the rest of the argument.
      const size_t close = arg.find(rest.front(), pos + 1);
      if (close == std::string::npos) {
        takeValue(arg.substr(pos + 1));
        pos = arg.size();
      } else {
        takeValue(arg.substr(pos + 1, close - pos - 1));
        pos = close + 1;
      }
    } else {
      // Plain text takes the whole rest of the argument, including any '=' or quotes inside it.
      takeValue(arg.substr(pos));
      pos = arg.size();
    }
  }
}

void TCommandLineReader::parse() {
  parsed_ = false;
  nameless_.clear();
  for (auto& o : options_) {
    o.value = o.defaultValue;
    o.found = false;
  }
  TOption* pending = nullptr;
  // pending is shared across all arguments and starts empty on each parse.
  for (const auto& arg : args_) ScanArgument(arg, pending);
  parsed_ = true;
}

std::string TCommandLineReader::readString(const std::string& name) {
  if (!parsed_) parse();
  return Require(name).value;
}

bool TCommandLineReader::existsProperty(const std::string& name) {
  if (!parsed_) parse();
  return Require(name).found;
}

}  // namespace ward::cli

/*
 * Runs the wardctl command line. RunWardCtl converts the arguments to UTF-8, parses them and
 * checks server, password and command, in that order. PrepareCommandCall then turns the options
 * into one named remote call, and AnswerLine turns the server's answer into a numbered result
 * line. Each command is a row of kCommands that gives its remote function and its success and
 * failure lines. The per-command Build functions add parameters through TCallBuilder. Input
 * problems print a numbered error line and return 0, the help returns its EProgramEnd code, and
 * any other std::exception is written to err and returns 1.
 */
#include "cli/WardCtl.h"

#include <array>
#include <ostream>
#include <stdexcept>

#include "mgmt/Encoding.h"
#include "mgmt/MgmtError.h"
#include "platform/CodePage.h"

namespace ward::cli {
namespace {

// failureLine is followed by the server's resinfo text in AnswerLine.
struct TCommandInfo {
  const char* name;
  const char* function;
  const char* successLine;
  const char* failureLine;  // followed by the server's reason
};

// Names are matched exactly against the lower-cased command. addpk and importpk share the 020
// failure line.
constexpr std::array<TCommandInfo, 9> kCommands = {{
    {"adduser", "cliadduser", "000 User Added", "008 Cannot add user: "},
    {"edituser", "cliedituser", "000 User Modified", "009 Cannot edit user: "},
    {"deleteuser", "clideluser", "000 User Deleted", "010 Cannot delete user: "},
    {"addvdir", "cliaddvdir", "000 Virtual Folder Created", "013 Cannot add virtual folder: "},
    {"editvdir", "clieditvdir", "000 Virtual Folder Modified", "014 Cannot edit virtual folder: "},
    {"deletevdir", "clidelvdir", "000 Virtual Folder Deleted", "015 Cannot delete virtual folder: "},
    {"addpk", "cliaddpk", "000 Key-Pair Created", "020 Cannot add key-pair: "},
    {"importpk", "cliimportpk", "000 Key-Pair Imported", "020 Cannot add key-pair: "},
    {"deletepk", "clidelpk", "000 Key-Pair Deleted", "021 Cannot delete key-pair: "},
}};

// Throws for an unknown name. RunWardCtl calls IsKnownCommand first, so this is reached only with
// a listed command.
const TCommandInfo& Info(const std::string& command) {
  for (const auto& c : kCommands)
    if (command == c.name) return c;
  throw std::logic_error("not a wardctl command: " + command);
}

// The short option wins; the long one is read only when the short one is empty after trimming.
std::string ReadEither(TCommandLineReader& reader, const char* shortName, const char* longName) {
  // Example: --s=" " with --server=host gives "host", because the blank short value is empty after
  // trimming.
  std::string v = TrimText(reader.readString(shortName));
  if (v.empty()) v = TrimText(reader.readString(longName));
  return v;
}

// Byte-string parameters travel in the ANSI code page, so UTF-8 text is converted before it is
// set.
platform::AnsiString Ansi(const std::string& utf8) {
  return platform::Utf8ToAnsi(utf8);
}

// Builds one command's call; each Need() is a required-option check in its fixed order.
class TCallBuilder {
 public:
  // Holds references: the reader and the TCommandCall must outlive the builder.
  TCallBuilder(TMyCommandLineReader& reader, TCommandCall& out) : r_(reader), out_(out) {}

  // False (and the line recorded) when the option is missing or only blanks.
  bool Need(const char* option, const char* line) {
    // The first recorded error sticks. Later Need calls return false without replacing it, so the
    // first missing option is the one reported.
    if (!out_.inputError.empty()) return false;
    if (Text(option).empty()) out_.inputError = line;
    return out_.inputError.empty();
  }
  // Records the line even when an error is already present.
  void Fail(const char* line) { out_.inputError = line; }

  std::string Text(const char* option) { return TrimText(r_.readString(option)); }
  bool Given(const char* option) { return r_.existsProperty(option); }

  // Both setters send the trimmed text. Wide keeps it as UTF-8; Bytes converts it to ANSI.
  void Wide(const char* param, const char* option) { out_.call.SetWideString(param, Text(option)); }
  void Bytes(const char* param, const char* option) { out_.call.SetByteString(param, Ansi(Text(option))); }
  // Sends true only for the text "true", case and blanks aside, and false otherwise.
  void Flag(const char* param, const char* option) { out_.call.SetBoolean(param, r_.ReadFlagOption(option)); }

  // Edit commands: the value when the option was given, else the marker (Booleans as a byte string).
  void WideOrKeep(const char* param, const char* option) {
    // Given is true even for an empty value, so "--homedir=" sends an empty home directory instead
    // of the marker.
    if (Given(option))
      Wide(param, option);
    else
      out_.call.SetWideString(param, kLeaveUnchanged);
  }
  void BytesOrKeep(const char* param, const char* option) {
    if (Given(option))
      Bytes(param, option);
    else
      out_.call.SetByteString(param, Ansi(kLeaveUnchanged));
  }
  // A Boolean that is not given is sent as a byte-string marker, so the parameter's type depends
  // on the input.
  void FlagOrKeep(const char* param, const char* option) {
    if (Given(option))
      Flag(param, option);
    else
      out_.call.SetByteString(param, Ansi(kLeaveUnchanged));
  }

  mgmt::RtcCall& Call() { return out_.call; }
  TMyCommandLineReader& Reader() { return r_; }

 private:
  TMyCommandLineReader& r_;
  TCommandCall& out_;
};

// Only homedir is checked. Options that are not given are sent with their defaults, empty text or
// "00000"/"0000" for the masks.
void BuildAddUser(TCallBuilder& b) {
  if (!b.Need("homedir", "007 Error: the --homedir parameter is required")) return;
  b.Wide("hdir", "homedir");
  b.Wide("udesc", "description");
  b.Bytes("fileperm", "fileaccmask");
  b.Bytes("dirperm", "diraccmask");
  b.Wide("upwd", "userpwd");
  b.Flag("winpasswd", "iswinpwd");
  auto& r = b.Reader();
  // The allow flags are combined into one bit set: password adds 4, keyboard 16 and public key 2.
  // For example, allowpwd with allowpki gives 6.
  const int32_t authTypes = (r.ReadFlagOption("allowpwd") ? 4 : 0) + (r.ReadFlagOption("allowkbd") ? 16 : 0) +
                            (r.ReadFlagOption("allowpki") ? 2 : 0);
  b.Call().SetInteger("authtypes", authTypes);
  b.Flag("allauth", "reqallauth");
  b.Flag("allowssh", "allowssh");
  b.Flag("allowsftp", "allowsftp");
  b.Flag("allowfwd", "allowfwd");
}

// Nothing is required beyond username. Each auth flag is sent as its own parameter rather than as
// the combined authtypes of adduser.
void BuildEditUser(TCallBuilder& b) {
  b.WideOrKeep("hdir", "homedir");
  b.WideOrKeep("udesc", "description");
  b.BytesOrKeep("fileperm", "fileaccmask");
  b.BytesOrKeep("dirperm", "diraccmask");
  b.WideOrKeep("upwd", "userpwd");
  b.FlagOrKeep("winpasswd", "iswinpwd");
  b.FlagOrKeep("allowpwd", "allowpwd");
  b.FlagOrKeep("allowkbd", "allowkbd");
  b.FlagOrKeep("allowpki", "allowpki");
  b.FlagOrKeep("allauth", "reqallauth");
  b.FlagOrKeep("allowssh", "allowssh");
  b.FlagOrKeep("allowsftp", "allowsftp");
  b.FlagOrKeep("allowfwd", "allowfwd");
}

const char* const kNeedVirtualDir = "011 Error: the --virtualdir parameter is required";
const char* const kNeedPkName = "016 Error: the --pkname parameter is required";

// virtualdir is checked before actualdir, so a command missing both reports 011.
void BuildAddVdir(TCallBuilder& b) {
  if (!b.Need("virtualdir", kNeedVirtualDir)) return;
  if (!b.Need("actualdir", "012 Error: the --actualdir parameter is required")) return;
  b.Wide("vdir", "virtualdir");
  b.Wide("adir", "actualdir");
  b.Bytes("fileperm", "fileaccmask");
  b.Bytes("dirperm", "diraccmask");
  b.Flag("makevisible", "makevisible");
}

// Only virtualdir is required, since it names the folder to change. The rest may keep their
// current values.
void BuildEditVdir(TCallBuilder& b) {
  if (!b.Need("virtualdir", kNeedVirtualDir)) return;
  b.Wide("vdir", "virtualdir");
  b.WideOrKeep("adir", "actualdir");
  b.BytesOrKeep("fileperm", "fileaccmask");
  b.BytesOrKeep("dirperm", "diraccmask");
  b.FlagOrKeep("makevisible", "makevisible");
}

void BuildDeleteVdir(TCallBuilder& b) {
  if (!b.Need("virtualdir", kNeedVirtualDir)) return;
  b.Wide("vdir", "virtualdir");
}

void BuildAddPk(TCallBuilder& b) {
  if (!b.Need("pkname", kNeedPkName)) return;
  if (!b.Need("pksaveto", "017 Error: the --pksaveto parameter is required")) return;
  // A size that is not a number counts as the default; only three sizes are accepted.
  const int32_t bits = TextToInteger(b.Text("pkbits")).value_or(2048);
  if (bits != 1024 && bits != 2048 && bits != 4096) {
    b.Fail("018 Error: Parameter --pkbits can only be 1024, 2048 or 4096");
    return;
  }
  b.Wide("pkname", "pkname");
  b.Wide("pksaveto", "pksaveto");
  b.Call().SetInteger("pkbits", bits);
  b.Bytes("pkpass", "pkpass");  // sent even when empty
}

void BuildImportPk(TCallBuilder& b) {
  if (!b.Need("pkname", kNeedPkName)) return;
  if (!b.Need("pkkeyfile", "019 Error: Parameter --pkkeyfile is required")) return;
  b.Wide("pkname", "pkname");
  b.Wide("pkkeyfile", "pkkeyfile");
}

void BuildDeletePk(TCallBuilder& b) {
  if (!b.Need("pkname", kNeedPkName)) return;
  b.Wide("pkname", "pkname");
}

}  // namespace

// Compares exactly, so the command must already be lower-cased.
bool IsKnownCommand(const std::string& command) {
  for (const auto& c : kCommands)
    if (command == c.name) return true;
  return false;
}

// Every error line is followed by the hint about the help.
void PrintError(std::ostream& out, const std::string& text) {
  out << text << '\n' << "    Type \"wardctl -h\" or \"wardctl --help\" for help\n";
}

// Accepts an optional sign, then a hex prefix of "$", "0x" or "x", then digits. Blanks are not
// allowed. "-0x10" gives -16; "", "+" and "0x" give nothing.
std::optional<int32_t> TextToInteger(const std::string& text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  } else if (i < text.size() && (text[i] == 'x' || text[i] == 'X')) {
    base = 16;
    ++i;
  }
  if (i >= text.size()) return std::nullopt;
  // The negative limit allows one more, so "-2147483648" is accepted and "2147483648" is not.
  // Checking after each digit keeps v within int64.
  const int64_t limit = negative ? 2147483648LL : 2147483647LL;
  int64_t v = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return std::nullopt;
    v = v * base + d;
    if (v > limit) return std::nullopt;
  }
  // Negating in 64 bits before the cast keeps -2147483648 exact.
  return static_cast<int32_t>(negative ? -v : v);
}

TCommandCall PrepareCommandCall(TMyCommandLineReader& reader, const std::string& command,
                                const std::string& passhash) {
  TCommandCall result;
  TCallBuilder b(reader, result);
  // username is checked for every command, and before any command-specific option. On failure the
  // call is returned without a name.
  if (!b.Need("username", "006 Error: the --username parameter is required")) return result;
  result.call.SetName(Info(command).function);
  // Parameter order is passhash, uname, then the command's own parameters.
  result.call.SetByteString("passhash", Ansi(passhash));
  b.Wide("uname", "username");
  if (command == "adduser")
    BuildAddUser(b);
  else if (command == "edituser")
    BuildEditUser(b);
  else if (command == "addvdir")
    BuildAddVdir(b);
  else if (command == "editvdir")
    BuildEditVdir(b);
  else if (command == "deletevdir")
    BuildDeleteVdir(b);
  else if (command == "addpk")
    BuildAddPk(b);
  else if (command == "importpk")
    BuildImportPk(b);
  else if (command == "deletepk")
    BuildDeletePk(b);
  // deleteuser sends nothing more.
  return result;
}

// An exception answer and a record both become result lines. A null answer or any other kind
// throws MgmtError naming the remote function.
TResultLine AnswerLine(const std::string& command, const mgmt::RtcValue& answer) {
  const TCommandInfo& info = Info(command);
  switch (answer.Kind()) {
    case mgmt::RtcKind::Exception:
      return {false, "999 Remote function exception: " + answer.ExceptionText()};
    case mgmt::RtcKind::Record: {
      const mgmt::RtcRecord& rec = answer.AsRecord();
      const mgmt::RtcValue* result = rec.Find("result");
      // A missing or non-Boolean result counts as failure, just like false.
      if (result && result->Kind() == mgmt::RtcKind::Boolean && result->AsBoolean())
        return {true, info.successLine};
      return {false, info.failureLine + rec.FieldAsWideString("resinfo")};
    }
    case mgmt::RtcKind::Null:
      throw mgmt::MgmtError(std::string(info.function) + ": Function returned NULL.");
    default:
      throw mgmt::MgmtError(std::string(info.function) + ": Server response had incorrect data type.");
  }
}

namespace {

// Arguments reach us as bytes. Texts travel as Unicode, so an argument that is not UTF-8 (a script
// written in the server's code page, say) is taken in the ANSI code page instead of being refused.
std::vector<std::string> ArgumentsAsUtf8(const std::vector<std::string>& args) {
  // Each argument is converted on its own, so valid UTF-8 arguments pass unchanged next to
  // converted ones.
  std::vector<std::string> out;
  out.reserve(args.size());
  for (const auto& a : args) out.push_back(mgmt::IsValidUtf8(a) ? a : platform::AnsiToUtf8(a));
  return out;
}

}  // namespace

int RunWardCtl(const std::vector<std::string>& rawArgs, std::ostream& out, std::ostream& err,
               const TRemoteCall& remote) {
  // Conversion comes before parsing, so option names and values are all UTF-8 from here on.
  const std::vector<std::string> args = ArgumentsAsUtf8(rawArgs);
  try {
    TMyCommandLineReader reader(args, out);
    DeclareOptions(reader);
    try {
      // On a parse error the reader has already listed the valid options, since
      // automaticalShowError is on by default. ShowHelp then ends the run with code 0.
      reader.parse();
    } catch (const ECommandLineParseException&) {
      reader.ShowHelp();  // the valid options were listed already; the help follows
    }
    if (!reader.parsed()) {
      PrintError(out, "001 Error: could not parse parameters");
      return 0;
    }
    // Help is checked before the required options, so "wardctl -h" works with nothing else given.
    if (reader.existsProperty("h") || reader.existsProperty("help")) reader.ShowHelp();

    const std::string server = ReadEither(reader, "s", "server");
    if (server.empty()) {
      PrintError(out, "002 Error: the --s or --server parameter is required");
      return 0;
    }
    // The server text is split into host and port for the remote call.
    const mgmt::HostPort hostPort = mgmt::SplitServerText(server);

    const std::string password = ReadEither(reader, "p", "password");
    if (password.empty()) {
      PrintError(out, "003 Error: the --p or --password parameter is required");
      return 0;
    }
    // Only this hash goes into the call, as the passhash parameter.
    const std::string passhash = mgmt::MD5Hex(password);  // the password itself is never sent

    // Lower-cased, so "AddUser" is accepted as adduser.
    const std::string command = LowerText(ReadEither(reader, "c", "command"));
    if (command.empty()) {
      PrintError(out, "004 Error: the --c or --command parameter is required");
      return 0;
    }
    if (!IsKnownCommand(command)) {
      PrintError(out, "005 Error: unknown command \"" + command + "\"");
      return 0;
    }

    const TCommandCall prepared = PrepareCommandCall(reader, command, passhash);
    if (!prepared.inputError.empty()) {
      PrintError(out, prepared.inputError);
      return 0;
    }
    // Errors thrown by the remote call or by AnswerLine that derive from std::exception reach the
    // handler below, and the run exits with 1.
    const TResultLine line = AnswerLine(command, remote(hostPort, prepared.call));
    if (line.success)
      out << line.text << '\n';
    else
      PrintError(out, line.text);
    out.flush();
    return 0;
  } catch (const EProgramEnd& end) {
    out.flush();
    return end.exitCode;
  } catch (const std::exception& e) {
    out.flush();
    err << e.what() << '\n' << std::flush;
    return 1;
  }
}

}  // namespace ward::cli

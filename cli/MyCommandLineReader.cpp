/*
 * Supplies wardctl's fixed option set and its help text. DeclareOptions registers every table
 * entry with an empty description and its default. ShowParameterHelp writes the usage text, built
 * from shared line arrays and per-command blocks, then ends the run by throwing EProgramEnd{0}.
 * The help text is separate from the option table, so a new option or default must be changed in
 * both places. ReadFlagOption turns any option text into a Boolean.
 */
#include "cli/MyCommandLineReader.h"

#include <array>
#include <ostream>

#include "platform/Version.h"

namespace ward::cli {
namespace {

// One declared option: its name and the default text readString returns when the option is not
// given.
struct TOptionDecl {
  const char* name;
  const char* defaultValue;
};

// The order is the order of the list printed on a malformed command line.
constexpr std::array<TOptionDecl, 30> kOptions = {{
    {"h", ""},
    {"s", ""},
    {"p", ""},
    {"c", ""},
    {"help", ""},
    {"server", ""},
    {"password", ""},
    {"command", ""},
    {"username", ""},
    {"homedir", ""},
    {"fileaccmask", "00000"},
    {"diraccmask", "0000"},
    {"description", ""},
    {"userpwd", ""},
    {"iswinpwd", ""},
    {"allowpwd", ""},
    {"allowkbd", ""},
    {"allowpki", ""},
    {"reqallauth", ""},
    {"allowssh", ""},
    {"allowsftp", ""},
    {"allowfwd", ""},
    {"virtualdir", ""},
    {"actualdir", ""},
    {"makevisible", ""},
    {"pkname", ""},
    {"pkbits", "2048"},
    {"pksaveto", ""},
    {"pkpass", ""},
    {"pkkeyfile", ""},
}};

// Printed before and after the help.
const char* const kRuler = "-------------------------------------------------------------------------------";

// Printed line by line; the empty strings give blank lines.
const char* const kParameterHelp[] = {"Parameters:",
                                      "  --server         | the Wardmere server to connect to",
                                      "  --password       | the password to connect to the Wardmere server",
                                      "  --command        | the action/command to be performed (see below)",
                                      "",
                                      "  Possible values for the --command parameter:",
                                      ""};

// Parameter lines shared by several command blocks.
const char* const kUserOptionLines[] = {
    "    --homedir      | path to the user's home directory [String, Required]",
    "    --fileaccmask  | file access mask [String, Optional (def: 00000)]",
    "    --diraccmask   | directory access mask [String, Optional (def: 0000)]",
    "    --description  | user's description [String, Optional]",
    "    --userpwd      | user's password [String, Optional (def: no password)]",
    "    --iswinpwd     | auth using windows password [Bool, Optional (def: False)]",
    "    --allowpwd     | allow password auth. [Bool, Optional (def: False)]",
    "    --allowkbd     | allow keyboard auth. [Bool, Optional (def: False)]",
    "    --allowpki     | allow public-key auth. [Bool, Optional (def: False)]",
    "    --reqallauth   | require all auth types [Book, Optional (def: False)]",
    "    --allowssh     | allow SSH access [Bool, Optional (def: False)]",
    "    --allowsftp    | allow SFTP subsystem [Bool, Optional (def: False)]",
    "    --allowfwd     | allow forwarding [Bool, Optional (def: False)]"};

// Its first line, the virtualdir entry, is also printed alone for deletevdir. The defaults in this
// text repeat those in kOptions by hand.
const char* const kVdirOptionLines[] = {
    "    --virtualdir   | name of the virtual directory [String, Required]",
    "    --actualdir    | path to the mapped actual directory [String, Required]",
    "    --fileaccmask  | file access mask [String, Optional (def: 00000)]",
    "    --diraccmask   | directory access mask [String, Optional (def: 0000)]",
    "    --makevisible  | make virtual dir. visible [Bool, Optional (def: False)]"};

// Each command block picks the username wording that fits it.
const char* const kUsername1 = "    --username     | the username [String, Required]";
const char* const kUsername2 = "    --username     | the username [String, Required, Must-Exist]";
const char* const kUsername3 =
    "    --username     | the user to whom the virt. dir belongs [String, Required]";
const char* const kUsername4 = "    --username     | the user to whom the key belongs [String, Required]";
const char* const kPkname1 = "    --pkname       | name of the key-pair [String, Required]";

// Writes "  --c=" with the header, which begins with the command name padded for alignment, then
// the intro line that names the command.
void Block(std::ostream& out, const char* command, const char* header) {
  out << "  --c=" << header << '\n' << "    Additional parameters for the \"" << command << "\" command\n";
}

// The array size is deduced, so every line of the array is printed without passing a count.
template <size_t N>
void Lines(std::ostream& out, const char* const (&lines)[N]) {
  for (const char* l : lines) out << l << '\n';
}

}  // namespace

// Descriptions are empty, so each avaibleOptions line is just "--name=" and a tab. Defaults come
// from the table, for example "00000" for fileaccmask and "2048" for pkbits.
void DeclareOptions(TCommandLineReader& reader) {
  for (const auto& o : kOptions) reader.declareString(o.name, "", o.defaultValue);
}

std::string Banner() {
  return "wardctl v" + platform::ProgramVersion();
}

// Never returns, because ShowParameterHelp always throws.
void TMyCommandLineReader::ShowHelp() {
  out_ << Banner() << '\n';
  ShowParameterHelp();
}

void TMyCommandLineReader::ShowParameterHelp() {
  // out_ is the stream passed to the base reader, so help goes wherever parse errors go.
  std::ostream& out = out_;
  out << kRuler << '\n';
  Lines(out, kParameterHelp);

  Block(out, "adduser", "adduser      | adds a new user to the Wardmere user database");
  out << kUsername1 << '\n';
  Lines(out, kUserOptionLines);
  out << '\n';

  Block(out, "edituser", "edituser     | edits/changes an existing user profile");
  out << kUsername2 << '\n';
  Lines(out, kUserOptionLines);
  out << '\n';

  Block(out, "deleteuser", "deleteuser   | deletes an existing user profile");
  out << kUsername2 << "\n\n";

  Block(out, "addvdir", "addvdir      | adds a virtual directory to a specified user profile");
  out << kUsername3 << '\n';
  Lines(out, kVdirOptionLines);
  out << '\n';

  Block(out, "editvdir", "editvdir     | edits a virtual directory of a specified user profile");
  out << kUsername3 << '\n';
  Lines(out, kVdirOptionLines);
  out << '\n';

  Block(out, "deletevdir", "deletevdir   | deletes a virtual directory from a specified user profile");
  // deletevdir needs only the virtual directory name.
  out << kUsername3 << '\n' << kVdirOptionLines[0] << "\n\n";

  Block(out, "addpk", "addpk        | adds a key-pair to a specified user profile");
  // The key-pair parameter lines are written inline because no other block shares them.
  out << kUsername4 << '\n'
      << kPkname1 << '\n'
      << "    --pkbits       | key bits: 1024, 2048 or 4096 [Integer, Required def: 2048]\n"
      << "    --pksaveto     | save public key to this file name [String, Required]\n"
      << "    --pkpass       | protect public key with password [String, Optional\n\n";

  Block(out, "importpk", "importpk     | imports a key-pair from file (for a specified user)");
  out << kUsername4 << '\n'
      << kPkname1 << '\n'
      << "    --pkkeyfile    | file that contains the public key [String, Required]\n\n";

  Block(out, "deletepk", "deletepk     | deletes a key-pair from a specified user profile");
  out << kUsername4 << '\n' << "    --pkname       | name of the key-pair to be deleted [String, Required]\n";

  out << kRuler << '\n' << std::flush;
  // Throwing, instead of exiting, lets RunWardCtl flush its output and return the exit code.
  throw EProgramEnd{0};
}

// " True " gives true, while "yes", "1" and an empty value all give false.
bool TMyCommandLineReader::ReadFlagOption(const std::string& name) {
  return LowerText(TrimText(readString(name))) == "true";
}

}  // namespace ward::cli

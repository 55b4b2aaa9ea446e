#pragma once
// One run of wardctl: read the options, check them, make at most one remote call, print one numbered
// line. The remote call is passed in, so the run can be driven against any endpoint.
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "cli/MyCommandLineReader.h"
#include "mgmt/Helpers.h"
#include "mgmt/RtcValue.h"

namespace ward::cli {

// Sent in an edit command for every value the user did not give: the server keeps what it has.
inline constexpr const char* kLeaveUnchanged = "(*leave*unchanged*)";

// Makes the remote call to host:port over a fresh connection and returns the answer. Throws when no
// answer comes back.
using TRemoteCall = std::function<mgmt::RtcValue(const mgmt::HostPort&, const mgmt::RtcCall&)>;

// Runs wardctl with its arguments (without the program name) and returns the exit code. Help and
// numbered lines go to out; a failed call's message goes to err.
int RunWardCtl(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
               const TRemoteCall& remote);

// True for the nine command names, matched exactly (the caller trims and lower-cases).
bool IsKnownCommand(const std::string& command);

// The line, then the hint that tells how to get the help.
void PrintError(std::ostream& out, const std::string& text);

// A command's call, or the numbered line of the first required option that is missing.
struct TCommandCall {
  std::string inputError;
  mgmt::RtcCall call;
};
// Checks the options of a known command in their fixed order and builds its call, starting with
// "passhash" and "uname".
TCommandCall PrepareCommandCall(TMyCommandLineReader& reader, const std::string& command,
                                const std::string& passhash);

// The line printed for a command's answer; success lines are printed plainly, the others through
// PrintError. An answer that is neither an exception nor a record throws mgmt::MgmtError.
struct TResultLine {
  bool success = false;
  std::string text;
};
TResultLine AnswerLine(const std::string& command, const mgmt::RtcValue& answer);

// The key size as typed: an optional sign, then decimal digits or hexadecimal ones after "$", "0x" or
// "x". Text that does not convert to a 32-bit integer gives nullopt.
std::optional<int32_t> TextToInteger(const std::string& text);

}  // namespace ward::cli

namespace ward::cli {

// The real remote call: a fresh client module with wardctl's transport settings, one call, then the
// connection is closed and the module freed, whatever happened.
mgmt::RtcValue CallServer(const mgmt::HostPort& hostPort, const mgmt::RtcCall& call);

}  // namespace ward::cli

namespace ward::cli {

// Overwrites, in the process's own argument memory, the values of the options that carry secrets
// (p, password, userpwd, pkpass) with "x", so that other local users who list processes see them only
// for the moment before this runs. Call after the arguments were copied for parsing.
void HideSecretArguments(int argc, char** argv);

}  // namespace ward::cli

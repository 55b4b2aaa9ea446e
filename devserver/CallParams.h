#pragma once
// Reads the parameters of one remote-function call by name and kind. A parameter of the wrong kind or
// a missing required one raises CallError, which the server answers as an exception value.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "mgmt/RtcValue.h"
#include "platform/CodePage.h"

namespace ward::devserver {

class CallError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What the command-line tool sends in an edit for a value the administrator did not give: "leave the
// stored value as it is". Text parameters carry it in their own kind, Booleans as a byte string.
inline constexpr std::string_view kLeaveUnchanged = "(*leave*unchanged*)";

class CallParams {
 public:
  explicit CallParams(const mgmt::RtcCall& call) : call_(call) {}

  // A text parameter, wide or byte string (the latter converted from the ANSI code page). nullopt when
  // missing or when it is the leave-unchanged marker.
  std::optional<std::string> Text(const std::string& name) const;
  // The same, but missing or the marker raises CallError.
  std::string RequiredText(const std::string& name) const;
  // A byte-string parameter kept as ANSI bytes (passwords and hashes); a wide string is converted.
  std::optional<platform::AnsiString> Bytes(const std::string& name) const;
  // A Boolean; nullopt when missing or when it is the marker (sent as a string).
  std::optional<bool> Boolean(const std::string& name) const;
  // An integer; nullopt when missing or when it is the marker.
  std::optional<int32_t> Integer(const std::string& name) const;

 private:
  const mgmt::RtcValue* Find(const std::string& name) const;
  [[noreturn]] void WrongKind(const std::string& name, const char* wanted) const;

  const mgmt::RtcCall& call_;
};

}  // namespace ward::devserver

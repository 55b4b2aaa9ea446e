/*
 * Reads typed parameter values from one call. A null value or the leave-unchanged marker counts as
 * absent, and ANSI byte strings and UTF-8 wide strings are converted into each other where the
 * requested kind allows. A value of any other kind raises CallError, whose message names both the
 * parameter and the function.
 */
#include "devserver/CallParams.h"

namespace ward::devserver {
namespace {

bool IsMarker(const mgmt::RtcValue& v) {
  // The marker is recognised in either string kind, so a Boolean or integer parameter sent as the
  // marker reads as absent rather than as the wrong kind.
  if (v.Kind() == mgmt::RtcKind::String) return v.AsByteString().bytes == kLeaveUnchanged;
  if (v.Kind() == mgmt::RtcKind::WideString) return v.AsWideString() == kLeaveUnchanged;
  return false;
}

}  // namespace

const mgmt::RtcValue* CallParams::Find(const std::string& name) const {
  const mgmt::RtcValue* v = call_.Find(name);
  if (!v || v->IsNull() || IsMarker(*v)) return nullptr;
  return v;
}

void CallParams::WrongKind(const std::string& name, const char* wanted) const {
  throw CallError("Parameter \"" + name + "\" of \"" + call_.Name() + "\" must be " + wanted + ".");
}

std::optional<std::string> CallParams::Text(const std::string& name) const {
  const mgmt::RtcValue* v = Find(name);
  if (!v) return std::nullopt;
  if (v->Kind() == mgmt::RtcKind::WideString) return v->AsWideString();
  if (v->Kind() == mgmt::RtcKind::String) return platform::AnsiToUtf8(v->AsByteString());
  // WrongKind always throws, so control never leaves the function without a value.
  WrongKind(name, "a text");
}

std::string CallParams::RequiredText(const std::string& name) const {
  auto t = Text(name);
  // Also reached when the parameter is null or the marker, since Text reports both as nullopt.
  if (!t) throw CallError("Parameter \"" + name + "\" of \"" + call_.Name() + "\" is missing.");
  return *t;
}

std::optional<platform::AnsiString> CallParams::Bytes(const std::string& name) const {
  const mgmt::RtcValue* v = Find(name);
  if (!v) return std::nullopt;
  if (v->Kind() == mgmt::RtcKind::String) return v->AsByteString();
  if (v->Kind() == mgmt::RtcKind::WideString) return platform::Utf8ToAnsi(v->AsWideString());
  WrongKind(name, "a byte string");
}

std::optional<bool> CallParams::Boolean(const std::string& name) const {
  const mgmt::RtcValue* v = Find(name);
  if (!v) return std::nullopt;
  if (v->Kind() == mgmt::RtcKind::Boolean) return v->AsBoolean();
  WrongKind(name, "a Boolean");
}

std::optional<int32_t> CallParams::Integer(const std::string& name) const {
  const mgmt::RtcValue* v = Find(name);
  if (!v) return std::nullopt;
  if (v->Kind() == mgmt::RtcKind::Integer) return v->AsInteger();
  WrongKind(name, "an integer");
}

}  // namespace ward::devserver

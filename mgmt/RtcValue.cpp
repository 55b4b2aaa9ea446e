/*
 * Implements the management value model. RtcValue wraps a variant whose alternative index decides
 * its RtcKind, and each typed accessor throws MgmtError naming both kinds on a mismatch. Records
 * and calls hold ordered lists of name/value fields whose names must be unique. A call
 * additionally accepts only String, WideString, Integer and Boolean parameters, checked both in
 * its constructor and on every Set.
 */
#include "mgmt/RtcValue.h"

#include <algorithm>
#include <unordered_set>

namespace ward::mgmt {

const char* KindName(RtcKind kind) {
  switch (kind) {
    case RtcKind::Null: return "Null";
    case RtcKind::Exception: return "Exception";
    case RtcKind::Record: return "Record";
    case RtcKind::String: return "String";
    case RtcKind::WideString: return "WideString";
    case RtcKind::Boolean: return "Boolean";
    case RtcKind::Integer: return "Integer";
  }
  // Reached only for a value outside the listed enumerators, such as one cast from an arbitrary
  // number.
  return "Unknown";
}

bool IsParameterKind(RtcKind kind) {
  return kind == RtcKind::String || kind == RtcKind::WideString || kind == RtcKind::Integer ||
         kind == RtcKind::Boolean;
}

namespace {

// A template, so the same linear, case-sensitive, first-match lookup serves the const vector in
// Find and the mutable one in SetField.
template <class Fields>
auto FindField(Fields& fields, const std::string& name) {
  return std::find_if(fields.begin(), fields.end(), [&](const RtcField& f) { return f.name == name; });
}

// Replacing an existing field in place keeps its position and keeps names unique; new names are
// appended, so order follows first insertion.
void SetField(std::vector<RtcField>& fields, const std::string& name, RtcValue value) {
  if (auto it = FindField(fields, name); it != fields.end())
    it->value = std::move(value);
  else
    fields.push_back(RtcField{name, std::move(value)});
}

void CheckUniqueNames(const std::vector<RtcField>& fields, const char* what) {
  // The string_view keys point into the fields' own names, which stay valid because fields is not
  // modified during the loop.
  std::unordered_set<std::string_view> seen;
  seen.reserve(fields.size());
  // The first repeated name throws, e.g. names A, B, A give: Duplicate field "A".
  for (const auto& f : fields)
    if (!seen.insert(f.name).second) throw MgmtError(std::string("Duplicate ") + what + " \"" + f.name + "\".");
}

[[noreturn]] void WrongKind(RtcKind want, RtcKind have) {
  throw MgmtError(std::string("Value is ") + KindName(have) + ", not " + KindName(want) + ".");
}

}  // namespace

// ---- RtcRecord

RtcRecord::RtcRecord() = default;
RtcRecord::RtcRecord(std::vector<RtcField> fields) : fields_(std::move(fields)) {
  CheckUniqueNames(fields_, "field");
}
RtcRecord::RtcRecord(const RtcRecord&) = default;
RtcRecord::RtcRecord(RtcRecord&&) noexcept = default;
RtcRecord& RtcRecord::operator=(const RtcRecord&) = default;
RtcRecord& RtcRecord::operator=(RtcRecord&&) noexcept = default;
RtcRecord::~RtcRecord() = default;

// Fields are compared in order, so two records with the same fields in different order are
// unequal.
bool operator==(const RtcRecord& a, const RtcRecord& b) { return a.fields_ == b.fields_; }

void RtcRecord::Set(const std::string& name, RtcValue value) { SetField(fields_, name, std::move(value)); }

const RtcValue* RtcRecord::Find(const std::string& name) const {
  const auto it = FindField(fields_, name);
  // The pointer refers into fields_ and is invalidated when a later Set appends a field.
  return it == fields_.end() ? nullptr : &it->value;
}

std::string RtcRecord::FieldAsWideString(const std::string& name) const {
  const RtcValue* v = Find(name);
  // A missing or Null field reads as empty text. A String is converted from ANSI to UTF-8, and any
  // other kind throws.
  if (!v || v->IsNull()) return {};
  if (v->Kind() == RtcKind::WideString) return v->AsWideString();
  if (v->Kind() == RtcKind::String) return platform::AnsiToUtf8(v->AsByteString());
  throw MgmtError("Field \"" + name + "\" is " + KindName(v->Kind()) + ", not text.");
}

// ---- RtcValue

RtcValue RtcValue::Exception(std::string text) {
  // Each factory starts from a default value, which Kind() reports as Null, and then stores one
  // alternative.
  RtcValue v;
  v.v_ = ExceptionValue{std::move(text)};
  return v;
}
RtcValue RtcValue::Record(RtcRecord record) {
  RtcValue v;
  v.v_ = std::move(record);
  return v;
}
RtcValue RtcValue::ByteString(platform::AnsiString bytes) {
  RtcValue v;
  v.v_ = std::move(bytes);
  return v;
}
RtcValue RtcValue::WideString(std::string utf8) {
  RtcValue v;
  v.v_ = WideValue{std::move(utf8)};
  return v;
}
RtcValue RtcValue::Boolean(bool b) {
  RtcValue v;
  v.v_ = b;
  return v;
}
RtcValue RtcValue::Integer(int32_t i) {
  RtcValue v;
  v.v_ = i;
  return v;
}

RtcKind RtcValue::Kind() const {
  // Indices 1 to 6 must match the order of v_'s alternatives; index 0 falls to Null, so reordering
  // the variant changes every reported kind.
  switch (v_.index()) {
    case 1: return RtcKind::Exception;
    case 2: return RtcKind::Record;
    case 3: return RtcKind::String;
    case 4: return RtcKind::WideString;
    case 5: return RtcKind::Boolean;
    case 6: return RtcKind::Integer;
    default: return RtcKind::Null;
  }
}

const std::string& RtcValue::ExceptionText() const {
  if (auto* p = std::get_if<ExceptionValue>(&v_)) return p->text;
  // No return follows because WrongKind never returns; the message reads, for example, "Value is
  // Integer, not Exception."
  WrongKind(RtcKind::Exception, Kind());
}
const RtcRecord& RtcValue::AsRecord() const {
  if (auto* p = std::get_if<RtcRecord>(&v_)) return *p;
  WrongKind(RtcKind::Record, Kind());
}
RtcRecord& RtcValue::AsRecord() {
  if (auto* p = std::get_if<RtcRecord>(&v_)) return *p;
  WrongKind(RtcKind::Record, Kind());
}
const platform::AnsiString& RtcValue::AsByteString() const {
  if (auto* p = std::get_if<platform::AnsiString>(&v_)) return *p;
  // The String kind is the alternative that holds ANSI bytes.
  WrongKind(RtcKind::String, Kind());
}
const std::string& RtcValue::AsWideString() const {
  if (auto* p = std::get_if<WideValue>(&v_)) return p->text;
  WrongKind(RtcKind::WideString, Kind());
}
bool RtcValue::AsBoolean() const {
  if (auto* p = std::get_if<bool>(&v_)) return *p;
  WrongKind(RtcKind::Boolean, Kind());
}
int32_t RtcValue::AsInteger() const {
  if (auto* p = std::get_if<int32_t>(&v_)) return *p;
  WrongKind(RtcKind::Integer, Kind());
}

// ---- RtcCall

RtcCall::RtcCall(std::string name, std::vector<RtcField> params)
    : name_(std::move(name)), params_(std::move(params)) {
  // Names are checked before kinds, so a call with both a duplicate name and a Record parameter
  // reports the duplicate.
  CheckUniqueNames(params_, "parameter");
  for (const auto& p : params_)
    if (!IsParameterKind(p.value.Kind()))
      throw MgmtError(std::string("A parameter cannot be of kind ") + KindName(p.value.Kind()) + ".");
}

RtcCall& RtcCall::Set(const std::string& name, RtcValue value) {
  // The check runs before SetField, so a rejected value leaves params_ unchanged; returning *this
  // lets Set calls be chained.
  if (!IsParameterKind(value.Kind()))
    throw MgmtError(std::string("A parameter cannot be of kind ") + KindName(value.Kind()) + ".");
  SetField(params_, name, std::move(value));
  return *this;
}
// The typed setters all go through Set, so they get the same kind check.
RtcCall& RtcCall::SetWideString(const std::string& name, std::string utf8) {
  return Set(name, RtcValue::WideString(std::move(utf8)));
}
RtcCall& RtcCall::SetByteString(const std::string& name, platform::AnsiString bytes) {
  return Set(name, RtcValue::ByteString(std::move(bytes)));
}
RtcCall& RtcCall::SetInteger(const std::string& name, int32_t i) { return Set(name, RtcValue::Integer(i)); }
RtcCall& RtcCall::SetBoolean(const std::string& name, bool b) { return Set(name, RtcValue::Boolean(b)); }

const RtcValue* RtcCall::Find(const std::string& name) const {
  const auto it = FindField(params_, name);
  // As with RtcRecord::Find, the pointer is invalidated when a later Set appends a parameter.
  return it == params_.end() ? nullptr : &it->value;
}

}  // namespace ward::mgmt

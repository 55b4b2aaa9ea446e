#pragma once
// Remote-function values: the calls the clients send and the answers the server returns.
//
// A call is a function name with ordered, named parameters of kind wide string, byte string, integer or
// Boolean. An answer is one value: null, exception (the server's error text), record (ordered named
// fields), byte string, wide string, Boolean or 32-bit integer. Wide strings are UTF-8 in memory; byte
// strings are bytes in the ANSI code page (platform::AnsiString), a distinct type so one cannot be sent
// where the other is meant.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "mgmt/MgmtError.h"
#include "platform/CodePage.h"

namespace ward::mgmt {

// The kind codes travel on the wire; keep them stable.
enum class RtcKind : uint8_t {
  Null = 0,
  Exception = 3,
  Record = 5,
  String = 8,  // byte string (ANSI code page)
  WideString = 9,
  Boolean = 10,
  Integer = 11,
};

// "Null", "Exception", "Record", "String", "WideString", "Boolean", "Integer"; "Unknown" otherwise.
const char* KindName(RtcKind kind);

struct RtcField;
class RtcValue;

// Ordered named values. Names are unique; setting an existing name replaces its value in place.
class RtcRecord {
 public:
  RtcRecord();
  // Raises MgmtError when two fields share a name.
  explicit RtcRecord(std::vector<RtcField> fields);
  RtcRecord(const RtcRecord&);
  RtcRecord(RtcRecord&&) noexcept;
  RtcRecord& operator=(const RtcRecord&);
  RtcRecord& operator=(RtcRecord&&) noexcept;
  ~RtcRecord();

  void Set(const std::string& name, RtcValue value);
  // nullptr when there is no field of that name.
  const RtcValue* Find(const std::string& name) const;
  const std::vector<RtcField>& Fields() const { return fields_; }
  size_t Count() const;
  bool Empty() const;

  // A field read as text: a wide string as it is, a byte string converted from the ANSI code page, a
  // missing or null field as "". Any other kind raises MgmtError.
  std::string FieldAsWideString(const std::string& name) const;

  friend bool operator==(const RtcRecord& a, const RtcRecord& b);

 private:
  std::vector<RtcField> fields_;
};

class RtcValue {
 public:
  RtcValue() = default;  // null

  static RtcValue Null() { return {}; }
  static RtcValue Exception(std::string text);
  static RtcValue Record(RtcRecord record);
  static RtcValue ByteString(platform::AnsiString bytes);
  static RtcValue WideString(std::string utf8);
  static RtcValue Boolean(bool b);
  static RtcValue Integer(int32_t i);

  RtcKind Kind() const;
  bool IsNull() const { return Kind() == RtcKind::Null; }

  // Each accessor raises MgmtError when the value is of another kind.
  const std::string& ExceptionText() const;
  const RtcRecord& AsRecord() const;
  RtcRecord& AsRecord();
  const platform::AnsiString& AsByteString() const;
  const std::string& AsWideString() const;
  bool AsBoolean() const;
  int32_t AsInteger() const;

  friend bool operator==(const RtcValue& a, const RtcValue& b) { return a.v_ == b.v_; }

 private:
  struct ExceptionValue {
    std::string text;
    friend bool operator==(const ExceptionValue&, const ExceptionValue&) = default;
  };
  struct WideValue {
    std::string text;
    friend bool operator==(const WideValue&, const WideValue&) = default;
  };
  std::variant<std::monostate, ExceptionValue, RtcRecord, platform::AnsiString, WideValue, bool, int32_t> v_;
};

struct RtcField {
  std::string name;
  RtcValue value;
  friend bool operator==(const RtcField&, const RtcField&) = default;
};

inline size_t RtcRecord::Count() const { return fields_.size(); }
inline bool RtcRecord::Empty() const { return fields_.empty(); }

// True for the kinds a call parameter may have: wide string, byte string, integer, Boolean.
bool IsParameterKind(RtcKind kind);

// A remote-function call: the function name and its parameters in the order they were set.
class RtcCall {
 public:
  RtcCall() = default;
  explicit RtcCall(std::string name) : name_(std::move(name)) {}
  // Raises MgmtError when two parameters share a name or one is not of a parameter kind.
  RtcCall(std::string name, std::vector<RtcField> params);

  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }

  // Setting a parameter again replaces its value and keeps its position. A value of a kind that is not
  // a parameter kind raises MgmtError.
  RtcCall& Set(const std::string& name, RtcValue value);
  RtcCall& SetWideString(const std::string& name, std::string utf8);
  RtcCall& SetByteString(const std::string& name, platform::AnsiString bytes);
  RtcCall& SetInteger(const std::string& name, int32_t i);
  RtcCall& SetBoolean(const std::string& name, bool b);

  const RtcValue* Find(const std::string& name) const;
  const std::vector<RtcField>& Params() const { return params_; }

  friend bool operator==(const RtcCall&, const RtcCall&) = default;

 private:
  std::string name_;
  std::vector<RtcField> params_;
};

}  // namespace ward::mgmt

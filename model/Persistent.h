#pragma once
// The generic persistent-object machinery: every persistent class declares an ordered table of its
// persistent properties, and one writer and one reader turn any such object into the XML document
// layout the server and other tools exchange, and back.
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ward::model {

// Raised for every failure of the reader: text that is not XML, a number that does not convert, a
// broken string-list block. The message names the element and the offending text.
class XmlError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Where the reader reports what it skips without failing (unknown Boolean or enumeration names, an
// object element naming another class). Standard error by default; a null sink restores that.
using DiagnosticSink = std::function<void(const std::string& message)>;
void SetDiagnosticSink(DiagnosticSink sink);

class TPersistent;

enum class PropKind { Integer, Boolean, Enumeration, Float32, Float64, Text, Object };

// One entry of a class's property table. Only the accessors of the entry's kind are set.
// Integer, Boolean (0/1) and enumeration (ordinal) values travel as int32_t, both float kinds as double.
struct PropInfo {
  std::string name;
  PropKind kind = PropKind::Integer;
  int32_t (*getInt)(const TPersistent&) = nullptr;
  void (*setInt)(TPersistent&, int32_t) = nullptr;
  double (*getFloat)(const TPersistent&) = nullptr;
  void (*setFloat)(TPersistent&, double) = nullptr;
  std::string (*getText)(const TPersistent&) = nullptr;
  void (*setText)(TPersistent&, const std::string&) = nullptr;
  // Object properties: the held object, or null when there is none. The reader never replaces it.
  const TPersistent* (*getObject)(const TPersistent&) = nullptr;
  TPersistent* (*getMutableObject)(TPersistent&) = nullptr;
  // Enumerations: the value names by ordinal.
  std::vector<std::string> enumNames;
};
using PropertyTable = std::vector<PropInfo>;

enum class ObjectKind { Plain, StringList, Collection };

// Base of every persistent class. Objects own what they create and are never copied implicitly.
class TPersistent {
 public:
  TPersistent() = default;
  TPersistent(const TPersistent&) = delete;
  TPersistent& operator=(const TPersistent&) = delete;
  virtual ~TPersistent() = default;

  // The class name documents carry as "(ClassName)" and, for collection items, as the element name.
  virtual std::string_view ClassName() const = 0;
  virtual const PropertyTable& Properties() const;
  virtual ObjectKind Kind() const { return ObjectKind::Plain; }
};

// Ordered lines of text, the system's string list.
class TStringList : public TPersistent {
 public:
  TStringList() = default;
  explicit TStringList(std::vector<std::string> lines) : lines_(std::move(lines)) {}

  std::string_view ClassName() const override { return "TStringList"; }
  ObjectKind Kind() const override { return ObjectKind::StringList; }

  int Count() const { return static_cast<int>(lines_.size()); }
  // Throws std::out_of_range for a bad position.
  const std::string& operator[](int i) const { return lines_.at(static_cast<size_t>(i)); }
  void Add(std::string line) { lines_.push_back(std::move(line)); }
  void Clear() { lines_.clear(); }
  const std::vector<std::string>& Lines() const { return lines_; }
  void SetLines(std::vector<std::string> lines) { lines_ = std::move(lines); }
  void Assign(const TStringList& other) { lines_ = other.lines_; }

  // The lines joined with CR LF, without a line end after the last one.
  std::string JoinedText() const;
  // The comma form of address lists: lines joined by ","; a line holding a space, comma, double quote
  // or control character is enclosed in double quotes with inner quotes doubled.
  std::string CommaText() const;
  // Reads the comma form back: "," separates, as does white space outside quotes.
  void SetCommaText(std::string_view text);

 private:
  std::vector<std::string> lines_;
};

class TCollectionItem : public TPersistent {};

// An ordered collection that owns its items. Items are addressed by zero-based position.
class TCollection : public TPersistent {
 public:
  ObjectKind Kind() const override { return ObjectKind::Collection; }
  virtual std::string_view ItemClassName() const = 0;
  // Appends a new item with its defaults (used by the reader).
  virtual TCollectionItem& AddItem() = 0;

  int Count() const { return static_cast<int>(items_.size()); }
  // Throw std::out_of_range for a bad position.
  TCollectionItem& ItemAt(int i) { return *items_.at(static_cast<size_t>(i)); }
  const TCollectionItem& ItemAt(int i) const { return *items_.at(static_cast<size_t>(i)); }
  void Delete(int i);
  void Clear() { items_.clear(); }

 protected:
  std::vector<std::unique_ptr<TCollectionItem>> items_;
};

// A collection of one item class; ItemT needs a default constructor and Assign(const ItemT&).
template <class ItemT>
class TTypedCollection : public TCollection {
 public:
  ItemT& Add() {
    items_.push_back(std::make_unique<ItemT>());
    return static_cast<ItemT&>(*items_.back());
  }
  TCollectionItem& AddItem() override { return Add(); }
  ItemT& Items(int i) { return static_cast<ItemT&>(ItemAt(i)); }
  const ItemT& Items(int i) const { return static_cast<const ItemT&>(ItemAt(i)); }

  // Empties this collection and appends a copy of every item of other.
  void AssignItems(const TTypedCollection& other) {
    if (&other == this) return;
    Clear();
    items_.reserve(other.items_.size());
    for (int i = 0; i < other.Count(); ++i) Add().Assign(other.Items(i));
  }
};

// ---- Writer and reader ----

// The document text: declaration, the root element named rootName holding obj's elements. UTF-8.
// Throws XmlError, naming the element, for a text holding a character FindXmlForbiddenChar finds.
std::string WriteDocument(std::string_view rootName, const TPersistent& obj);

// Parses xml (UTF-8) and updates obj from the root element, whatever its name. beforeRead runs after
// the text is known to be well-formed and before anything is assigned, so a document that is not XML
// leaves obj untouched. Throws XmlError; a text holding a NUL byte anywhere is not a document.
void ReadDocument(std::string_view xml, TPersistent& obj, const std::function<void()>& beforeRead = {});

// The position of the first character an XML 1.0 document cannot carry (NUL and the C0 controls other
// than TAB, LF and CR, and U+FFFE, U+FFFF) in the UTF-8 text, or npos when there is none. Texts that
// travel in the documents are checked with it where they enter, so nothing stored becomes unreadable.
std::size_t FindXmlForbiddenChar(std::string_view utf8);
inline bool IsXmlText(std::string_view utf8) {
  return FindXmlForbiddenChar(utf8) == std::string_view::npos;
}
// The character FindXmlForbiddenChar found at byte at, for messages: "U+0000", "U+FFFE".
std::string XmlForbiddenCharName(std::string_view utf8, std::size_t at);

// ---- Value forms, exposed for the tests and for other readers of the same format ----

// Six significant digits, "." separator, scientific form where the layout rules ask for it
// (0.2 -> ".2", 0.005 -> "5E-3", 41000.6448 -> "41000.6").
std::string RenderFloat(double value);
// Decimal integer with an optional sign within the 32-bit range.
bool ParseInt32(std::string_view text, int32_t& value);
// Decimal number with "." and an optional exponent; no locale, no "inf" or "nan", finite result.
bool ParseFloat(std::string_view text, double& value);

// The binary string-list block carried Base64-encoded in "DefinedProperties".
std::string EncodeStringListBlock(const std::vector<std::string>& lines);
// Throws XmlError when the block does not follow the layout.
std::vector<std::string> DecodeStringListBlock(std::string_view block);

// ---- Helpers for declaring property tables ----

// A double narrowed to float; values beyond the float range become infinities (not undefined).
float NarrowToFloat(double v);

namespace detail {
template <class T>
struct MemberClass;
template <class C, class R>
struct MemberClass<R (C::*)() const> {
  using type = C;
};
template <class C, class R>
struct MemberClass<R (C::*)() const noexcept> {
  using type = C;
};
}  // namespace detail

template <auto Get, auto Set>
PropInfo IntegerProp(std::string name) {
  using C = typename detail::MemberClass<decltype(Get)>::type;
  PropInfo p;
  p.name = std::move(name);
  p.kind = PropKind::Integer;
  p.getInt = [](const TPersistent& o) -> int32_t { return (static_cast<const C&>(o).*Get)(); };
  p.setInt = [](TPersistent& o, int32_t v) { (static_cast<C&>(o).*Set)(v); };
  return p;
}

template <auto Get, auto Set>
PropInfo BooleanProp(std::string name) {
  using C = typename detail::MemberClass<decltype(Get)>::type;
  PropInfo p;
  p.name = std::move(name);
  p.kind = PropKind::Boolean;
  p.getInt = [](const TPersistent& o) -> int32_t { return (static_cast<const C&>(o).*Get)() ? 1 : 0; };
  p.setInt = [](TPersistent& o, int32_t v) { (static_cast<C&>(o).*Set)(v != 0); };
  p.enumNames = {"False", "True"};
  return p;
}

template <auto Get, auto Set>
PropInfo EnumProp(std::string name, std::vector<std::string> valueNames) {
  using C = typename detail::MemberClass<decltype(Get)>::type;
  using E = decltype((std::declval<const C&>().*Get)());
  PropInfo p;
  p.name = std::move(name);
  p.kind = PropKind::Enumeration;
  p.getInt = [](const TPersistent& o) -> int32_t {
    return static_cast<int32_t>((static_cast<const C&>(o).*Get)());
  };
  p.setInt = [](TPersistent& o, int32_t v) { (static_cast<C&>(o).*Set)(static_cast<E>(v)); };
  p.enumNames = std::move(valueNames);
  return p;
}

template <auto Get, auto Set>
PropInfo Float32Prop(std::string name) {
  using C = typename detail::MemberClass<decltype(Get)>::type;
  PropInfo p;
  p.name = std::move(name);
  p.kind = PropKind::Float32;
  p.getFloat = [](const TPersistent& o) -> double { return (static_cast<const C&>(o).*Get)(); };
  p.setFloat = [](TPersistent& o, double v) { (static_cast<C&>(o).*Set)(NarrowToFloat(v)); };
  return p;
}

template <auto Get, auto Set>
PropInfo Float64Prop(std::string name) {
  using C = typename detail::MemberClass<decltype(Get)>::type;
  PropInfo p;
  p.name = std::move(name);
  p.kind = PropKind::Float64;
  p.getFloat = [](const TPersistent& o) -> double { return (static_cast<const C&>(o).*Get)(); };
  p.setFloat = [](TPersistent& o, double v) { (static_cast<C&>(o).*Set)(v); };
  return p;
}

template <auto Get, auto Set>
PropInfo TextProp(std::string name) {
  using C = typename detail::MemberClass<decltype(Get)>::type;
  PropInfo p;
  p.name = std::move(name);
  p.kind = PropKind::Text;
  p.getText = [](const TPersistent& o) -> std::string { return (static_cast<const C&>(o).*Get)(); };
  p.setText = [](TPersistent& o, const std::string& v) { (static_cast<C&>(o).*Set)(v); };
  return p;
}

// An object property from a const getter and a non-const getter returning pointers.
PropInfo ObjectProp(std::string name, const TPersistent* (*get)(const TPersistent&),
                    TPersistent* (*getMutable)(TPersistent&));

}  // namespace ward::model

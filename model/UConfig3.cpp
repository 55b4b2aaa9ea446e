/*
 * Implements the server configuration: field accessors, most of them taken under the recursive
 * mutex cs, setters that clamp or replace out-of-range values, and the property table that drives
 * the generic document writer and reader. There are two tables, one per field set, and each object
 * uses the one matching the field set fixed at construction. Reading a document first empties the
 * script lists under the lock, then assigns each element through the table's setters, so loaded
 * values pass through the same range rules as values set in code. Files are stored in the ANSI
 * code page and converted to and from UTF-8 around the XML layer.
 */
#include "model/UConfig3.h"

#include <limits>

#include "platform/CodePage.h"
#include "platform/FileIO.h"

namespace ward::model {
namespace {

using C = TSSHDConfig;

// Table order is document order. The ldDebug name is appended only for Current, so ordinal 2 has a
// name only in the current layout.
PropertyTable BuildTable(ConfigFieldSet fieldSet) {
  const bool current = fieldSet == ConfigFieldSet::Current;
  std::vector<std::string> logDetailNames = {"ldStandard", "ldVerbose"};
  if (current) logDetailNames.emplace_back("ldDebug");

  PropertyTable t;
  t.push_back(TextProp<&C::BindIP, &C::SetBindIP>("BindIP"));
  t.push_back(IntegerProp<&C::Port, &C::SetPort>("Port"));
  t.push_back(IntegerProp<&C::Timeout, &C::SetTimeout>("Timeout"));
  t.push_back(BooleanProp<&C::OverrideTimeout, &C::SetOverrideTimeout>("OverrideTimeout"));
  t.push_back(TextProp<&C::Banner, &C::SetBanner>("Banner"));
  t.push_back(TextProp<&C::LogPath, &C::SetLogPath>("LogPath"));
  t.push_back(TextProp<&C::ServerKeyFile, &C::SetServerKeyFile>("ServerKeyFile"));
  t.push_back(EnumProp<&C::LogDetail, &C::SetLogDetail>("LogDetail", std::move(logDetailNames)));
  t.push_back(IntegerProp<&C::MaxConn, &C::SetMaxConn>("MaxConn"));
  t.push_back(IntegerProp<&C::MaxSubConn, &C::SetMaxSubConn>("MaxSubConn"));
  t.push_back(TextProp<&C::AllowedIPs, &C::SetAllowedIPs>("AllowedIPs"));
  t.push_back(Float32Prop<&C::ConnDelay, &C::SetConnDelay>("ConnDelay"));
  t.push_back(IntegerProp<&C::MaxTries, &C::SetMaxTries>("MaxTries"));
  t.push_back(IntegerProp<&C::TarpitDelay, &C::SetTarpitDelay>("TarpitDelay"));
  // In Generation4 AllowedFwd is neither written nor read, so it keeps its current value, which is
  // empty by default.
  if (current) t.push_back(TextProp<&C::AllowedFwd, &C::SetAllowedFwd>("AllowedFwd"));
  t.push_back(IntegerProp<&C::ConfigFileGeneration, &C::SetConfigFileGeneration>("ConfigFileGeneration"));
  t.push_back(TextProp<&C::AdminIP, &C::SetAdminIP>("AdminIP"));
  t.push_back(IntegerProp<&C::AdminPort, &C::SetAdminPort>("AdminPort"));
  t.push_back(TextProp<&C::AdminPassHash, &C::SetAdminPassHash>("AdminPassHash"));
  t.push_back(BooleanProp<&C::ZCompress, &C::SetZCompress>("ZCompress"));
  t.push_back(TextProp<&C::SFTPVerList, &C::SetSFTPVerList>("SFTPVerList"));
  t.push_back(TextProp<&C::AuthList, &C::SetAuthList>("AuthList"));
  t.push_back(TextProp<&C::MacList, &C::SetMacList>("MacList"));
  t.push_back(TextProp<&C::CryptoList, &C::SetCryptoList>("CryptoList"));
  t.push_back(BooleanProp<&C::ForceUTF8, &C::SetForceUTF8>("ForceUTF8"));
  t.push_back(TextProp<&C::SMTPHost, &C::SetSMTPHost>("SMTPHost"));
  t.push_back(IntegerProp<&C::SMTPPort, &C::SetSMTPPort>("SMTPPort"));
  t.push_back(TextProp<&C::SMTPSender, &C::SetSMTPSender>("SMTPSender"));
  t.push_back(TextProp<&C::SMTPUser, &C::SetSMTPUser>("SMTPUser"));
  t.push_back(TextProp<&C::SMTPPass, &C::SetSMTPPass>("SMTPPass"));
  // Both getters return the owned handlers object, and the reader updates it in place.
  t.push_back(ObjectProp(
      "EventHandlers",
      [](const TPersistent& o) -> const TPersistent* { return static_cast<const C&>(o).EventHandlers(); },
      [](TPersistent& o) -> TPersistent* { return static_cast<C&>(o).EventHandlers(); }));
  return t;
}

constexpr int32_t kUnlimited = std::numeric_limits<int32_t>::max();

// Folds "no limit" into one value. For example, 0 or -5 become 2147483647, while 10 stays 10.
int32_t ConnectionLimit(int32_t v) { return (v <= 0 || v >= kUnlimited) ? kUnlimited : v; }

}  // namespace

TSSHDConfig::TSSHDConfig(ConfigFieldSet fieldSet)
    : fieldSet_(fieldSet), fEventHandlers(std::make_unique<TSSHEventHandlers>()) {
  // Defaults are assigned to the fields directly, bypassing the clamping setters.
  SetDefaultsLocked();
}

TSSHDConfig::~TSSHDConfig() = default;

// Leaves ServerKey and the script lists alone; ResetToDefaults clears those. Callers other than
// the constructor must hold cs.
void TSSHDConfig::SetDefaultsLocked() {
  fBindIP = "0.0.0.0";
  fPort = 22;
  fTimeout = 120;
  fOverrideTimeout = false;
  fBanner = "Wardmere SSH/SFTP Server";
  fLogPath = "c:\\SFTPLogs\\";
  fServerKeyFile.clear();
  fLogDetail = ldStandard;
  fMaxConn = 1;
  fMaxSubConn = 3;
  fAllowedIPs.clear();
  fConnDelay = 0.2f;
  fMaxTries = 5;
  fTarpitDelay = 10;
  fAllowedFwd.clear();
  fConfigFileGeneration = 0;
  fAdminIP.clear();
  fAdminPort = 44380;
  fAdminPassHash.clear();
  fZCompress = false;
  fSFTPVerList = "0,1,2,3,4,5,6";
  fAuthList = "0,1,2";
  fMacList = "0,1,2,3,5,6,7,8,9,10,11,12,13";
  fCryptoList = "0,1,2,3,4,5,6,7,8,9,10,11,12,13,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30";
  fForceUTF8 = true;
  fSMTPHost.clear();
  fSMTPPort = 25;
  fSMTPSender.clear();
  fSMTPUser.clear();
  fSMTPPass.clear();
}

void TSSHDConfig::ResetToDefaults() {
  // cs is held across all three steps, so a locked accessor never sees a half-reset object.
  Guard g(cs);
  SetDefaultsLocked();
  ServerKey.clear();
  fEventHandlers->ClearAll();
}

// Both tables are built once, on the first call, as function-local statics.
const PropertyTable& TSSHDConfig::PropertyTableFor(ConfigFieldSet fieldSet) {
  static const PropertyTable current = BuildTable(ConfigFieldSet::Current);
  static const PropertyTable generation4 = BuildTable(ConfigFieldSet::Generation4);
  return fieldSet == ConfigFieldSet::Current ? current : generation4;
}

// fieldSet_ is const, so an object's table never changes.
const PropertyTable& TSSHDConfig::Properties() const { return PropertyTableFor(fieldSet_); }

// The value is copied under cs, so the caller never holds a reference into a locked field.
#define WARD_LOCKED_PROPERTY(Type, Name)        \
  Type TSSHDConfig::Name() const {              \
    Guard g(cs);                                \
    return f##Name;                             \
  }

// Stores the value without any validation.
#define WARD_LOCKED_PLAIN_SETTER(Type, Name)    \
  void TSSHDConfig::Set##Name(Type v) {         \
    Guard g(cs);                                \
    f##Name = v;                                \
  }

// Port, LogDetail, MaxConn, MaxSubConn, ConnDelay, MaxTries and TarpitDelay get no plain setter
// here; their checking setters are written out below.
WARD_LOCKED_PROPERTY(std::string, BindIP)
WARD_LOCKED_PLAIN_SETTER(const std::string&, BindIP)
WARD_LOCKED_PROPERTY(int32_t, Port)
WARD_LOCKED_PROPERTY(int32_t, Timeout)
WARD_LOCKED_PLAIN_SETTER(int32_t, Timeout)
WARD_LOCKED_PROPERTY(bool, OverrideTimeout)
WARD_LOCKED_PLAIN_SETTER(bool, OverrideTimeout)
WARD_LOCKED_PROPERTY(std::string, Banner)
WARD_LOCKED_PLAIN_SETTER(const std::string&, Banner)
WARD_LOCKED_PROPERTY(std::string, LogPath)
WARD_LOCKED_PLAIN_SETTER(const std::string&, LogPath)
WARD_LOCKED_PROPERTY(std::string, ServerKeyFile)
WARD_LOCKED_PLAIN_SETTER(const std::string&, ServerKeyFile)
WARD_LOCKED_PROPERTY(TLogDetail, LogDetail)
WARD_LOCKED_PROPERTY(int32_t, MaxConn)
WARD_LOCKED_PROPERTY(int32_t, MaxSubConn)
WARD_LOCKED_PROPERTY(std::string, AllowedIPs)
WARD_LOCKED_PLAIN_SETTER(const std::string&, AllowedIPs)
WARD_LOCKED_PROPERTY(float, ConnDelay)
WARD_LOCKED_PROPERTY(int32_t, MaxTries)
WARD_LOCKED_PROPERTY(int32_t, TarpitDelay)
WARD_LOCKED_PROPERTY(std::string, AllowedFwd)
WARD_LOCKED_PLAIN_SETTER(const std::string&, AllowedFwd)
WARD_LOCKED_PROPERTY(std::string, SFTPVerList)
WARD_LOCKED_PLAIN_SETTER(const std::string&, SFTPVerList)
WARD_LOCKED_PROPERTY(std::string, AuthList)
WARD_LOCKED_PLAIN_SETTER(const std::string&, AuthList)
WARD_LOCKED_PROPERTY(std::string, MacList)
WARD_LOCKED_PLAIN_SETTER(const std::string&, MacList)
WARD_LOCKED_PROPERTY(std::string, CryptoList)
WARD_LOCKED_PLAIN_SETTER(const std::string&, CryptoList)
WARD_LOCKED_PROPERTY(bool, ForceUTF8)
WARD_LOCKED_PLAIN_SETTER(bool, ForceUTF8)
WARD_LOCKED_PROPERTY(std::string, SMTPHost)
WARD_LOCKED_PLAIN_SETTER(const std::string&, SMTPHost)
WARD_LOCKED_PROPERTY(int32_t, SMTPPort)
WARD_LOCKED_PLAIN_SETTER(int32_t, SMTPPort)
WARD_LOCKED_PROPERTY(std::string, SMTPSender)
WARD_LOCKED_PLAIN_SETTER(const std::string&, SMTPSender)
WARD_LOCKED_PROPERTY(std::string, SMTPUser)
WARD_LOCKED_PLAIN_SETTER(const std::string&, SMTPUser)
WARD_LOCKED_PROPERTY(std::string, SMTPPass)
WARD_LOCKED_PLAIN_SETTER(const std::string&, SMTPPass)

#undef WARD_LOCKED_PROPERTY
#undef WARD_LOCKED_PLAIN_SETTER

void TSSHDConfig::SetPort(int32_t v) {
  Guard g(cs);
  // An out-of-range port is ignored and the old value stays. For example, 0 or 70000 leave the
  // default 22.
  if (v >= 1 && v <= 65535) fPort = v;
}

void TSSHDConfig::SetLogDetail(TLogDetail v) {
  // The count matches the names BuildTable gives the field set: 3 for Current, 2 for Generation4.
  // fieldSet_ is const, so this check needs no lock. On Generation4, ldDebug is dropped.
  const int32_t names = fieldSet_ == ConfigFieldSet::Current ? 3 : 2;
  if (v < 0 || v >= names) return;
  Guard g(cs);
  fLogDetail = v;
}

void TSSHDConfig::SetMaxConn(int32_t v) {
  Guard g(cs);
  fMaxConn = ConnectionLimit(v);
}

void TSSHDConfig::SetMaxSubConn(int32_t v) {
  Guard g(cs);
  fMaxSubConn = ConnectionLimit(v);
}

void TSSHDConfig::SetConnDelay(float v) {
  Guard g(cs);
  // For example, 150 becomes 0.2, while 0 and 120 are kept.
  fConnDelay = (v >= 0 && v <= 120) ? v : 0.2f;  // also catches NaN
}

void TSSHDConfig::SetMaxTries(int32_t v) {
  Guard g(cs);
  // For example, 0 or -1 become 5.
  fMaxTries = v <= 0 ? 5 : v;
}

void TSSHDConfig::SetTarpitDelay(int32_t v) {
  Guard g(cs);
  // For example, -1 becomes 10, while 0 is kept.
  fTarpitDelay = v < 0 ? 10 : v;
}

TSSHEventHandlers* TSSHDConfig::EventHandlers() const {
  // The lock covers only the pointer read, not later use of the handlers.
  Guard g(cs);
  return fEventHandlers.get();
}

// The writer reads every value through the table's getters, so each locked getter takes cs on its
// own.
std::string TSSHDConfig::AsXML() const { return WriteDocument("SSHDConfig", *this); }

bool TSSHDConfig::SetFromXML(const std::string& xml) {
  // The lists are cleared only once the text is known to be XML. A script list the document lacks
  // therefore ends up empty instead of keeping earlier lines.
  ReadDocument(xml, *this, [this] {
    Guard g(cs);
    fEventHandlers->ClearAll();
  });
  // Failures are reported by XmlError, never by false.
  return true;
}

bool TSSHDConfig::LoadFromFile(const std::filesystem::path& filename) {
  const std::optional<std::string> bytes = platform::ReadWholeFile(filename);
  // ReadWholeFile gives no value for a missing file, which is reported as false.
  if (!bytes) return false;
  // ReadDocument expects UTF-8, so the ANSI bytes are converted first.
  return SetFromXML(platform::AnsiToUtf8(*bytes));
}

void TSSHDConfig::SaveToFile(const std::filesystem::path& filename) const {
  // Characters the code page cannot hold leave the conversion as character references.
  platform::WriteWholeFile(filename, platform::Utf8ToAnsiXml(AsXML()).bytes);
}

}  // namespace ward::model

/*
 * Implements the user database: property tables, deep copies, password and key checks, and loading
 * and saving the SSHDUserCfg document. Each class's static property table pairs a document name
 * with its getter and setter, and the shared reader and writer walk these tables. A user owns key
 * and folder collections, permission flags and script lists, and Assign copies them all. Passwords
 * are kept as a random salt plus the MD5 hex of the salt and password in ANSI bytes. Files hold
 * ANSI code-page bytes, converted to and from UTF-8 only in LoadFromFile and SaveToFile.
 */
#include "model/UUserList.h"

#include <cmath>

#include "platform/CodePage.h"
#include "platform/Digest.h"
#include "platform/FileIO.h"

namespace ward::model {
namespace {

// The key text as the key parser takes it: lines joined with CR LF, in the ANSI code page.
std::optional<keys::PublicKey> ParseLines(const std::vector<std::string>& lines) {
  // Lines are joined by CR LF with none after the last: {"a","b"} gives "a\r\nb", and an empty
  // vector gives an empty string.
  std::string joined;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) joined += "\r\n";
    joined += lines[i];
  }
  // The text is converted to the ANSI code page before parsing, with characters that code page
  // lacks becoming '?'.
  return keys::ParsePublicKey(platform::Utf8ToAnsi(joined).bytes);
}

std::string SaltedHash(const std::string& salt, const std::string& password) {
  // The salt's bytes come first, then the password's, with no separator: salt "0A1B2C3D" and
  // password "pw" hash the bytes "0A1B2C3Dpw".
  return platform::Md5HexOfBytes(platform::Utf8ToAnsi(salt).bytes + platform::Utf8ToAnsi(password).bytes);
}

// An owned object property from the const and non-const getters of the same name.
template <class Owner, class Child, const Child* (Owner::*GetConst)() const, Child* (Owner::*Get)()>
PropInfo Owned(std::string name) {
  // The static_casts rely on the property only ever appearing in an Owner's table.
  return ObjectProp(
      std::move(name),
      [](const TPersistent& o) -> const TPersistent* { return (static_cast<const Owner&>(o).*GetConst)(); },
      [](TPersistent& o) -> TPersistent* { return (static_cast<Owner&>(o).*Get)(); });
}

}  // namespace

// ---- TPermissions

const PropertyTable& TPermissions::Properties() const {
  using P = TPermissions;
  // A function-local static is built once, on the first call, and every TPermissions shares it.
  static const PropertyTable table = {
      BooleanProp<&P::canGetFile, &P::SetcanGetFile>("canGetFile"),
      BooleanProp<&P::canPutFile, &P::SetcanPutFile>("canPutFile"),
      BooleanProp<&P::canDelFile, &P::SetcanDelFile>("canDelFile"),
      BooleanProp<&P::canModFile, &P::SetcanModFile>("canModFile"),
      BooleanProp<&P::canRenFile, &P::SetcanRenFile>("canRenFile"),
      BooleanProp<&P::canListDir, &P::SetcanListDir>("canListDir"),
      BooleanProp<&P::canMakeDir, &P::SetcanMakeDir>("canMakeDir"),
      BooleanProp<&P::canDelDir, &P::SetcanDelDir>("canDelDir"),
      BooleanProp<&P::canRenDir, &P::SetcanRenDir>("canRenDir"),
  };
  return table;
}

void TPermissions::Assign(const TPermissions* source) {
  // A null source leaves all nine flags as they were.
  if (!source) return;
  fcanGetFile = source->fcanGetFile;
  fcanPutFile = source->fcanPutFile;
  fcanDelFile = source->fcanDelFile;
  fcanModFile = source->fcanModFile;
  fcanRenFile = source->fcanRenFile;
  fcanListDir = source->fcanListDir;
  fcanMakeDir = source->fcanMakeDir;
  fcanDelDir = source->fcanDelDir;
  fcanRenDir = source->fcanRenDir;
}

// ---- TSSHPubKeyCollectionItem

const PropertyTable& TSSHPubKeyCollectionItem::Properties() const {
  using K = TSSHPubKeyCollectionItem;
  // The reader fills PubKey's list directly: keys read from a document are not re-validated.
  static const PropertyTable table = {
      TextProp<&K::KeyName, &K::SetKeyName>("KeyName"),
      Owned<K, TStringList, &K::PubKey, &K::PubKey>("PubKey"),
  };
  return table;
}

void TSSHPubKeyCollectionItem::SetPubKey(const std::vector<std::string>& lines) {
  // A key that does not parse empties the list instead of keeping the previous key, so a failed
  // set leaves the item with no key.
  if (ParseLines(lines))
    fPubKey.SetLines(lines);
  else
    fPubKey.Clear();
}

void TSSHPubKeyCollectionItem::Assign(const TSSHPubKeyCollectionItem& source) {
  fKeyName = source.fKeyName;
  // The key text is copied into this item's own list.
  fPubKey.Assign(source.fPubKey);
}

// ---- TSSHFolderCollectionItem

const PropertyTable& TSSHFolderCollectionItem::Properties() const {
  using F = TSSHFolderCollectionItem;
  static const PropertyTable table = {
      TextProp<&F::VirtualDir, &F::SetVirtualDir>("VirtualDir"),
      TextProp<&F::ActualDir, &F::SetActualDir>("ActualDir"),
      Owned<F, TPermissions, &F::Permissions, &F::Permissions>("Permissions"),
      BooleanProp<&F::Visible, &F::SetVisible>("Visible"),
  };
  return table;
}

void TSSHFolderCollectionItem::Assign(const TSSHFolderCollectionItem& source) {
  fVirtualDir = source.fVirtualDir;
  fActualDir = source.fActualDir;
  // Passing the address reaches the pointer overload of TPermissions::Assign, which copies all
  // nine flags.
  fPermissions.Assign(&source.fPermissions);
  fVisible = source.fVisible;
}

// ---- Collection documents

std::string TSSHPubKeyCollection::AsXML() const { return WriteDocument("PublicKeys", *this); }

bool TSSHPubKeyCollection::SetFromXML(const std::string& xml) {
  // The result of ReadDocument is never checked, so this always returns true.
  ReadDocument(xml, *this);
  return true;
}

std::string TSSHFolderCollection::AsXML() const { return WriteDocument("VirtualFolders", *this); }

bool TSSHFolderCollection::SetFromXML(const std::string& xml) {
  ReadDocument(xml, *this);
  return true;
}

// ---- TSSHUserCollectionItem

const PropertyTable& TSSHUserCollectionItem::Properties() const {
  using U = TSSHUserCollectionItem;
  // Password is read through Password() but written through SetPasswordHash, so a hash read from a
  // document is stored as is and not hashed again.
  static const PropertyTable table = {
      TextProp<&U::Username, &U::SetUsername>("Username"),
      TextProp<&U::Description, &U::SetDescription>("Description"),
      TextProp<&U::Salt, &U::SetSalt>("Salt"),
      TextProp<&U::Password, &U::SetPasswordHash>("Password"),
      Owned<U, TSSHPubKeyCollection, &U::PubKeys, &U::PubKeys>("PubKeys"),
      TextProp<&U::HomeDir, &U::SetHomeDir>("HomeDir"),
      Owned<U, TPermissions, &U::Permissions, &U::Permissions>("Permissions"),
      Owned<U, TSSHFolderCollection, &U::VirtualFolders, &U::VirtualFolders>("VirtualFolders"),
      IntegerProp<&U::AuthTypes, &U::SetAuthTypes>("AuthTypes"),
      BooleanProp<&U::AuthAll, &U::SetAuthAll>("AuthAll"),
      BooleanProp<&U::AllowSSH, &U::SetAllowSSH>("AllowSSH"),
      BooleanProp<&U::AllowSFTP, &U::SetAllowSFTP>("AllowSFTP"),
      BooleanProp<&U::AllowForward, &U::SetAllowForward>("AllowForward"),
      EnumProp<&U::AccountStatus, &U::SetAccountStatus>("AccountStatus", {"asEnabled", "asDisabled"}),
      BooleanProp<&U::AutoDisable, &U::SetAutoDisable>("AutoDisable"),
      Float64Prop<&U::AutoDisWhen, &U::SetAutoDisWhen>("AutoDisWhen"),
      TextProp<&U::AllowedIPs, &U::SetAllowedIPs>("AllowedIPs"),
      TextProp<&U::AllowedFwd, &U::SetAllowedFwd>("AllowedFwd"),
      BooleanProp<&U::UseStageGuard, &U::SetUseStageGuard>("UseStageGuard"),
      BooleanProp<&U::WinPasswd, &U::SetWinPasswd>("WinPasswd"),
      Owned<U, TSSHEventHandlers, &U::EventHandlers, &U::EventHandlers>("EventHandlers"),
  };
  return table;
}

void TSSHUserCollectionItem::SetAccountStatus(TAccountStatus v) {
  // Any other value, such as a cast 2, keeps the current status.
  if (v == asEnabled || v == asDisabled) fAccountStatus = v;
}

void TSSHUserCollectionItem::SetAutoDisWhen(double v) {
  // A non-finite value keeps the current date.
  if (std::isfinite(v)) fAutoDisWhen = v;
}

bool TSSHUserCollectionItem::SetPassword(const std::string& password) {
  try {
    // Both fields change together: a new salt beside the old hash would lock the user out.
    std::string salt = platform::HexUpper(platform::RandomBytes(4));
    // Four random bytes give eight hex digits. Salt and hash are both built in locals before
    // either field is assigned, so an exception leaves the stored pair untouched.
    std::string hash = SaltedHash(salt, password);
    fSalt = std::move(salt);
    fPassword = std::move(hash);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TSSHUserCollectionItem::PasswordValid(const std::string& password) const {
  // The password is hashed again with the stored salt, so the result is only right when Salt and
  // Password were set as a pair.
  return SaltedHash(fSalt, password) == fPassword;
}

int TSSHUserCollectionItem::KeyValid(const keys::PublicKey& key) const {
  // The wanted fingerprint is computed once, but every stored key is parsed again on each call,
  // one parse per key.
  const std::string wanted = keys::Sha1Fingerprint(key);
  for (int i = 0; i < fPubKeys.Count(); ++i) {
    const auto stored = ParseLines(fPubKeys.Items(i).PubKey()->Lines());
    if (stored && keys::Sha1Fingerprint(*stored) == wanted) return i;
  }
  return -1;
}

void TSSHUserCollectionItem::Assign(const TSSHUserCollectionItem& source) {
  // Assigning a user to itself returns at once, before any nested collection is rebuilt.
  if (&source == this) return;
  fUsername = source.fUsername;
  fDescription = source.fDescription;
  fSalt = source.fSalt;
  fPassword = source.fPassword;
  fPubKeys.Assign(source.fPubKeys);
  fHomeDir = source.fHomeDir;
  fPermissions.Assign(&source.fPermissions);
  fVirtualFolders.Assign(source.fVirtualFolders);
  fAuthTypes = source.fAuthTypes;
  fAuthAll = source.fAuthAll;
  fAllowSSH = source.fAllowSSH;
  fAllowSFTP = source.fAllowSFTP;
  fAllowForward = source.fAllowForward;
  fAccountStatus = source.fAccountStatus;
  fAutoDisable = source.fAutoDisable;
  fAutoDisWhen = source.fAutoDisWhen;
  fAllowedIPs = source.fAllowedIPs;
  fAllowedFwd = source.fAllowedFwd;
  fUseStageGuard = source.fUseStageGuard;
  fWinPasswd = source.fWinPasswd;
  fEventHandlers.Assign(source.fEventHandlers);
}

// ---- TSSHUserCollection

int TSSHUserCollection::FindUser(std::string_view username) const {
  // Only ASCII A-Z is folded, by adding 32: "Admin" matches "aDMIN", but bytes at or above 0x80,
  // such as UTF-8 accented letters, must match exactly.
  auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
  for (int i = 0; i < Count(); ++i) {
    const std::string& name = Items(i).Username();
    // Folding never changes length, so names of different length are skipped before any byte is
    // compared.
    if (name.size() != username.size()) continue;
    bool same = true;
    for (size_t k = 0; k < name.size() && same; ++k) same = fold(name[k]) == fold(username[k]);
    if (same) return i;
  }
  return -1;
}

// ---- TSSHUserCfg

const PropertyTable& TSSHUserCfg::Properties() const {
  static const PropertyTable table = {Owned<TSSHUserCfg, TSSHUserCollection, &TSSHUserCfg::Users, &TSSHUserCfg::Users>("Users")};
  return table;
}

std::string TSSHUserCfg::AsXML() const { return WriteDocument("SSHDUserCfg", *this); }

bool TSSHUserCfg::SetFromXML(const std::string& xml) {
  // The callback passed to ReadDocument empties the script lists of each user held when it runs.
  ReadDocument(xml, *this, [this] {
    for (int i = 0; i < fUsers.Count(); ++i) fUsers.Items(i).RecycleEventHandlers();
  });
  return true;
}

bool TSSHUserCfg::LoadFromFile(const std::filesystem::path& filename) {
  const std::optional<std::string> bytes = platform::ReadWholeFile(filename);
  // A file that cannot be read returns false without touching the users.
  if (!bytes) return false;
  // The file's ANSI bytes are converted to UTF-8, the form SetFromXML and the model hold.
  return SetFromXML(platform::AnsiToUtf8(*bytes));
}

void TSSHUserCfg::SaveToFile(const std::filesystem::path& filename) const {
  // Utf8ToAnsiXml writes characters the code page cannot hold as character references rather than
  // '?', so they are read back unchanged.
  platform::WriteWholeFile(filename, platform::Utf8ToAnsiXml(AsXML()).bytes);
}

}  // namespace ward::model

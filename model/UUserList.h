#pragma once
// The user database: accounts with their permissions, authentication, public keys, virtual folders,
// filters and per-user event scripts, and its document "SSHDUserCfg".
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "keys/PublicKey.h"
#include "model/Persistent.h"
#include "model/USSHEventHandlers.h"

namespace ward::model {

enum TAccountStatus : int32_t { asEnabled = 0, asDisabled = 1 };

// AuthTypes bits.
inline constexpr int32_t kAuthPassword = 4;
inline constexpr int32_t kAuthPublicKey = 2;
inline constexpr int32_t kAuthKeyboard = 16;

// Nine flags: the file group (get, put, delete, modify, rename) and the folder group (list, create,
// delete, rename).
class TPermissions : public TPersistent {
 public:
  std::string_view ClassName() const override { return "TPermissions"; }
  const PropertyTable& Properties() const override;

  bool canGetFile() const { return fcanGetFile; }
  void SetcanGetFile(bool v) { fcanGetFile = v; }
  bool canPutFile() const { return fcanPutFile; }
  void SetcanPutFile(bool v) { fcanPutFile = v; }
  bool canDelFile() const { return fcanDelFile; }
  void SetcanDelFile(bool v) { fcanDelFile = v; }
  bool canModFile() const { return fcanModFile; }
  void SetcanModFile(bool v) { fcanModFile = v; }
  bool canRenFile() const { return fcanRenFile; }
  void SetcanRenFile(bool v) { fcanRenFile = v; }
  bool canListDir() const { return fcanListDir; }
  void SetcanListDir(bool v) { fcanListDir = v; }
  bool canMakeDir() const { return fcanMakeDir; }
  void SetcanMakeDir(bool v) { fcanMakeDir = v; }
  bool canDelDir() const { return fcanDelDir; }
  void SetcanDelDir(bool v) { fcanDelDir = v; }
  bool canRenDir() const { return fcanRenDir; }
  void SetcanRenDir(bool v) { fcanRenDir = v; }

  // Copies the nine flags; a null source changes nothing.
  void Assign(const TPermissions* source);

 private:
  bool fcanGetFile = false, fcanPutFile = false, fcanDelFile = false, fcanModFile = false,
       fcanRenFile = false, fcanListDir = false, fcanMakeDir = false, fcanDelDir = false, fcanRenDir = false;
};

class TSSHPubKeyCollectionItem : public TCollectionItem {
 public:
  std::string_view ClassName() const override { return "TSSHPubKeyCollectionItem"; }
  const PropertyTable& Properties() const override;

  const std::string& KeyName() const { return fKeyName; }
  void SetKeyName(const std::string& v) { fKeyName = v; }
  // The key's text, one line per entry (one-line OpenSSH form or an RFC 4716 block).
  TStringList* PubKey() { return &fPubKey; }
  const TStringList* PubKey() const { return &fPubKey; }
  // Keeps a copy of the lines when they parse as a public key, else empties the key.
  void SetPubKey(const std::vector<std::string>& lines);
  void SetPubKey(const TStringList& lines) { SetPubKey(lines.Lines()); }

  void Assign(const TSSHPubKeyCollectionItem& source);

 private:
  std::string fKeyName;
  TStringList fPubKey;
};

class TSSHFolderCollectionItem : public TCollectionItem {
 public:
  std::string_view ClassName() const override { return "TSSHFolderCollectionItem"; }
  const PropertyTable& Properties() const override;

  const std::string& VirtualDir() const { return fVirtualDir; }
  void SetVirtualDir(const std::string& v) { fVirtualDir = v; }
  const std::string& ActualDir() const { return fActualDir; }
  void SetActualDir(const std::string& v) { fActualDir = v; }
  TPermissions* Permissions() { return &fPermissions; }
  const TPermissions* Permissions() const { return &fPermissions; }
  bool Visible() const { return fVisible; }
  void SetVisible(bool v) { fVisible = v; }

  void Assign(const TSSHFolderCollectionItem& source);

 private:
  std::string fVirtualDir;
  std::string fActualDir;
  TPermissions fPermissions;
  bool fVisible = false;
};

class TSSHPubKeyCollection : public TTypedCollection<TSSHPubKeyCollectionItem> {
 public:
  std::string_view ClassName() const override { return "TSSHPubKeyCollection"; }
  std::string_view ItemClassName() const override { return "TSSHPubKeyCollectionItem"; }
  void Assign(const TSSHPubKeyCollection& source) { AssignItems(source); }
  // The document "PublicKeys": one element per key.
  std::string AsXML() const;
  bool SetFromXML(const std::string& xml);
};

class TSSHFolderCollection : public TTypedCollection<TSSHFolderCollectionItem> {
 public:
  std::string_view ClassName() const override { return "TSSHFolderCollection"; }
  std::string_view ItemClassName() const override { return "TSSHFolderCollectionItem"; }
  void Assign(const TSSHFolderCollection& source) { AssignItems(source); }
  // The document "VirtualFolders": one element per folder.
  std::string AsXML() const;
  bool SetFromXML(const std::string& xml);
};

class TSSHUserCollectionItem : public TCollectionItem {
 public:
  std::string_view ClassName() const override { return "TSSHUserCollectionItem"; }
  const PropertyTable& Properties() const override;

  const std::string& Username() const { return fUsername; }
  void SetUsername(const std::string& v) { fUsername = v; }
  const std::string& Description() const { return fDescription; }
  void SetDescription(const std::string& v) { fDescription = v; }
  const std::string& Salt() const { return fSalt; }
  void SetSalt(const std::string& v) { fSalt = v; }
  const std::string& Password() const { return fPassword; }
  // Stores a hash as it is (the document reader uses it); SetPassword below hashes a clear password.
  void SetPasswordHash(const std::string& v) { fPassword = v; }
  TSSHPubKeyCollection* PubKeys() { return &fPubKeys; }
  const TSSHPubKeyCollection* PubKeys() const { return &fPubKeys; }
  const std::string& HomeDir() const { return fHomeDir; }
  void SetHomeDir(const std::string& v) { fHomeDir = v; }
  TPermissions* Permissions() { return &fPermissions; }
  const TPermissions* Permissions() const { return &fPermissions; }
  TSSHFolderCollection* VirtualFolders() { return &fVirtualFolders; }
  const TSSHFolderCollection* VirtualFolders() const { return &fVirtualFolders; }
  int32_t AuthTypes() const { return fAuthTypes; }
  void SetAuthTypes(int32_t v) { fAuthTypes = v; }
  bool AuthAll() const { return fAuthAll; }
  void SetAuthAll(bool v) { fAuthAll = v; }
  bool AllowSSH() const { return fAllowSSH; }
  void SetAllowSSH(bool v) { fAllowSSH = v; }
  bool AllowSFTP() const { return fAllowSFTP; }
  void SetAllowSFTP(bool v) { fAllowSFTP = v; }
  bool AllowForward() const { return fAllowForward; }
  void SetAllowForward(bool v) { fAllowForward = v; }
  TAccountStatus AccountStatus() const { return fAccountStatus; }
  void SetAccountStatus(TAccountStatus v);  // values other than asEnabled/asDisabled are ignored
  bool AutoDisable() const { return fAutoDisable; }
  void SetAutoDisable(bool v) { fAutoDisable = v; }
  // Days since 30 December 1899, time of day as the fraction.
  double AutoDisWhen() const { return fAutoDisWhen; }
  void SetAutoDisWhen(double v);  // infinities and NaN, which no document can carry, are ignored
  const std::string& AllowedIPs() const { return fAllowedIPs; }
  void SetAllowedIPs(const std::string& v) { fAllowedIPs = v; }
  const std::string& AllowedFwd() const { return fAllowedFwd; }
  void SetAllowedFwd(const std::string& v) { fAllowedFwd = v; }
  bool UseStageGuard() const { return fUseStageGuard; }
  void SetUseStageGuard(bool v) { fUseStageGuard = v; }
  bool WinPasswd() const { return fWinPasswd; }
  void SetWinPasswd(bool v) { fWinPasswd = v; }
  TSSHEventHandlers* EventHandlers() { return &fEventHandlers; }
  const TSSHEventHandlers* EventHandlers() const { return &fEventHandlers; }

  // New random salt (8 uppercase hex digits) and the salted MD5 of the password, both in the ANSI code
  // page. False when the random generator fails; the fields are then unchanged.
  bool SetPassword(const std::string& password);
  bool PasswordValid(const std::string& password) const;
  // Position of the first stored key with the same SHA-1 fingerprint as key; -1 when none.
  // Stored keys that do not parse never match.
  int KeyValid(const keys::PublicKey& key) const;
  // Empties the 21 script lists.
  void RecycleEventHandlers() { fEventHandlers.ClearAll(); }
  // A deep copy of every property, keys, folders and scripts included.
  void Assign(const TSSHUserCollectionItem& source);

 private:
  std::string fUsername;
  std::string fDescription;
  std::string fSalt;
  std::string fPassword;
  TSSHPubKeyCollection fPubKeys;
  std::string fHomeDir;
  TPermissions fPermissions;
  TSSHFolderCollection fVirtualFolders;
  int32_t fAuthTypes = 0;
  bool fAuthAll = false;
  bool fAllowSSH = false;
  bool fAllowSFTP = false;
  bool fAllowForward = false;
  TAccountStatus fAccountStatus = asEnabled;
  bool fAutoDisable = false;
  double fAutoDisWhen = 0;
  std::string fAllowedIPs;
  std::string fAllowedFwd;
  bool fUseStageGuard = false;
  bool fWinPasswd = false;
  TSSHEventHandlers fEventHandlers;
};

class TSSHUserCollection : public TTypedCollection<TSSHUserCollectionItem> {
 public:
  std::string_view ClassName() const override { return "TSSHUserCollection"; }
  std::string_view ItemClassName() const override { return "TSSHUserCollectionItem"; }
  void Assign(const TSSHUserCollection& source) { AssignItems(source); }
  // Position of the first user whose name matches with A-Z folded to lower case; -1 when none.
  int FindUser(std::string_view username) const;
};

class TSSHUserCfg : public TPersistent {
 public:
  std::string_view ClassName() const override { return "TSSHUserCfg"; }
  const PropertyTable& Properties() const override;

  TSSHUserCollection* Users() { return &fUsers; }
  const TSSHUserCollection* Users() const { return &fUsers; }

  // The document "SSHDUserCfg". Throws XmlError for a text no document can carry (see WriteDocument).
  std::string AsXML() const;
  // Empties every held user's scripts, then reads the document: with a "Users" element the users are
  // rebuilt from it, without one they stay. Throws XmlError.
  bool SetFromXML(const std::string& xml);
  // False for a missing file. The file holds the document in the ANSI code page.
  bool LoadFromFile(const std::filesystem::path& filename);
  // Writes AsXML in the ANSI code page (characters it cannot hold as character references), replacing
  // the file atomically. Throws platform::FileError, or XmlError for a text no document can carry.
  void SaveToFile(const std::filesystem::path& filename) const;

 private:
  TSSHUserCollection fUsers;
};

}  // namespace ward::model

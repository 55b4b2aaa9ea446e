#pragma once
// The server configuration: binding, security, protocol, management, mail and event-script settings of
// one server, and its document "SSHDConfig".
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "model/Persistent.h"
#include "model/USSHEventHandlers.h"

namespace ward::model {

enum TLogDetail : int32_t { ldStandard = 0, ldVerbose = 1, ldDebug = 2 };

// Which layout the object reads and writes. Generation4 is the layout of configuration files of
// generation 4 and older: no AllowedFwd, and LogDetail limited to ldStandard and ldVerbose.
enum class ConfigFieldSet { Current, Generation4 };

class TSSHDConfig : public TPersistent {
 public:
  explicit TSSHDConfig(ConfigFieldSet fieldSet = ConfigFieldSet::Current);
  ~TSSHDConfig() override;

  // Serialises the locked accessors of this object. Recursive; no other lock is taken inside it.
  mutable std::recursive_mutex cs;
  // Key material in memory; not persistent.
  std::string ServerKey;

  std::string_view ClassName() const override { return "TSSHDConfig"; }
  const PropertyTable& Properties() const override;
  ConfigFieldSet FieldSet() const { return fieldSet_; }
  // The property table of a field set, in document order.
  static const PropertyTable& PropertyTableFor(ConfigFieldSet fieldSet);

  std::string BindIP() const;
  void SetBindIP(const std::string& v);
  int32_t Port() const;
  void SetPort(int32_t v);  // kept only within 1..65535
  int32_t Timeout() const;
  void SetTimeout(int32_t v);
  bool OverrideTimeout() const;
  void SetOverrideTimeout(bool v);
  std::string Banner() const;
  void SetBanner(const std::string& v);
  std::string LogPath() const;
  void SetLogPath(const std::string& v);
  std::string ServerKeyFile() const;
  void SetServerKeyFile(const std::string& v);
  TLogDetail LogDetail() const;
  void SetLogDetail(TLogDetail v);  // a value the field set has no name for is ignored
  int32_t MaxConn() const;
  void SetMaxConn(int32_t v);  // <= 0 or >= 2147483647 means unlimited (2147483647)
  int32_t MaxSubConn() const;
  void SetMaxSubConn(int32_t v);  // as MaxConn
  std::string AllowedIPs() const;
  void SetAllowedIPs(const std::string& v);
  float ConnDelay() const;
  void SetConnDelay(float v);  // outside 0..120 or not a number becomes 0.2
  int32_t MaxTries() const;
  void SetMaxTries(int32_t v);  // <= 0 becomes 5
  int32_t TarpitDelay() const;
  void SetTarpitDelay(int32_t v);  // < 0 becomes 10
  std::string AllowedFwd() const;
  void SetAllowedFwd(const std::string& v);
  // Not covered by the lock.
  int32_t ConfigFileGeneration() const { return fConfigFileGeneration; }
  void SetConfigFileGeneration(int32_t v) { fConfigFileGeneration = v; }
  std::string AdminIP() const { return fAdminIP; }
  void SetAdminIP(const std::string& v) { fAdminIP = v; }
  int32_t AdminPort() const { return fAdminPort; }
  void SetAdminPort(int32_t v) { fAdminPort = v; }
  std::string AdminPassHash() const { return fAdminPassHash; }
  void SetAdminPassHash(const std::string& v) { fAdminPassHash = v; }
  bool ZCompress() const { return fZCompress; }
  void SetZCompress(bool v) { fZCompress = v; }
  // Locked again.
  std::string SFTPVerList() const;
  void SetSFTPVerList(const std::string& v);
  std::string AuthList() const;
  void SetAuthList(const std::string& v);
  std::string MacList() const;
  void SetMacList(const std::string& v);
  std::string CryptoList() const;
  void SetCryptoList(const std::string& v);
  bool ForceUTF8() const;
  void SetForceUTF8(bool v);
  std::string SMTPHost() const;
  void SetSMTPHost(const std::string& v);
  int32_t SMTPPort() const;
  void SetSMTPPort(int32_t v);
  std::string SMTPSender() const;
  void SetSMTPSender(const std::string& v);
  std::string SMTPUser() const;
  void SetSMTPUser(const std::string& v);
  std::string SMTPPass() const;
  void SetSMTPPass(const std::string& v);
  // The owned server-wide scripts; handed out under the lock, their content is not locked.
  TSSHEventHandlers* EventHandlers() const;

  // Every property back to the constructor's defaults and every script list emptied, so that one
  // server's values never carry over into the next server's configuration.
  void ResetToDefaults();

  // The document "SSHDConfig" as UTF-8 text. Throws XmlError for a text no document can carry.
  std::string AsXML() const;
  // Empties the script lists and reads the document; elements it lacks leave their properties as they
  // are. Returns true; throws XmlError for a document that cannot be read (properties read before the
  // failure keep their new values; text that is not XML changes nothing).
  bool SetFromXML(const std::string& xml);
  // False for a missing file. The file holds the document in the ANSI code page.
  bool LoadFromFile(const std::filesystem::path& filename);
  // Writes AsXML in the ANSI code page (characters it cannot hold as character references), replacing
  // the file atomically. Throws platform::FileError, or XmlError for a text no document can carry.
  void SaveToFile(const std::filesystem::path& filename) const;

 private:
  using Guard = std::lock_guard<std::recursive_mutex>;
  void SetDefaultsLocked();

  const ConfigFieldSet fieldSet_;
  std::unique_ptr<TSSHEventHandlers> fEventHandlers;
  std::string fBindIP;
  int32_t fPort = 0;
  int32_t fTimeout = 0;
  bool fOverrideTimeout = false;
  std::string fBanner;
  std::string fLogPath;
  std::string fServerKeyFile;
  TLogDetail fLogDetail = ldStandard;
  int32_t fMaxConn = 0;
  int32_t fMaxSubConn = 0;
  std::string fAllowedIPs;
  float fConnDelay = 0;
  int32_t fMaxTries = 0;
  int32_t fTarpitDelay = 0;
  std::string fAllowedFwd;
  int32_t fConfigFileGeneration = 0;
  std::string fAdminIP;
  int32_t fAdminPort = 0;
  std::string fAdminPassHash;
  bool fZCompress = false;
  std::string fSFTPVerList;
  std::string fAuthList;
  std::string fMacList;
  std::string fCryptoList;
  bool fForceUTF8 = false;
  std::string fSMTPHost;
  int32_t fSMTPPort = 0;
  std::string fSMTPSender;
  std::string fSMTPUser;
  std::string fSMTPPass;
};

}  // namespace ward::model

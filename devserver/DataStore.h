#pragma once
// The data folder of ward-devserver:
//   sshdconf.xml   the server configuration (document "SSHDConfig", ANSI code page)
//   users.xml      the user database (document "SSHDUserCfg", ANSI code page)
// Characters the code page cannot hold are stored as character references ("&#321;").
//   sandbox/       the file system the clients see: one folder per drive letter (sandbox/C, ...)
//
// Readers take immutable snapshots and never wait for a store. Stores are serialised by one store lock
// and each replaces its file atomically, so a crash at any moment leaves every file whole: the old
// document or the new one.
#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include "devserver/Sandbox.h"
#include "model/UConfig3.h"
#include "model/UUserList.h"

namespace ward::devserver {

class DataError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The name of a document's first element, after the prologue; "" when the text does not start like an
// XML document. Only the start is looked at.
std::string RootElementName(const std::string& utf8Xml);

class DataStore {
 public:
  static std::filesystem::path ConfigFile(const std::filesystem::path& dir) { return dir / "sshdconf.xml"; }
  static std::filesystem::path UsersFile(const std::filesystem::path& dir) { return dir / "users.xml"; }
  static std::filesystem::path SandboxDir(const std::filesystem::path& dir) { return dir / "sandbox"; }

  // Creates a data folder: a new configuration, an empty user database and a sandbox with drive C:
  // holding C:\ProgramData\Wardmere\. Refuses (DataError) a folder that already holds either document.
  static void Init(const std::filesystem::path& dir);

  // Loads a data folder made by Init. Throws DataError naming the file and the reason.
  explicit DataStore(const std::filesystem::path& dir);

  template <class T>
  struct Snapshot {
    std::shared_ptr<const T> object;
    std::shared_ptr<const std::string> ansi;  // the document as stored, ANSI code page
  };
  Snapshot<model::TSSHDConfig> Config() const;
  Snapshot<model::TSSHUserCfg> Users() const;

  // Held by everyone who changes stored data, from reading the current state to publishing the new.
  std::mutex& StoreLock() { return storeMutex_; }

  // Writes the file and then publishes the object. Call with StoreLock held. Throws
  // platform::FileError, or model::XmlError for a text no document can carry (before anything is
  // written); nothing is published then.
  void ReplaceConfig(std::unique_ptr<model::TSSHDConfig> config);
  void ReplaceUsers(std::unique_ptr<model::TSSHUserCfg> users);

  // Deep copies of the current objects, to be changed and passed to Replace*.
  std::unique_ptr<model::TSSHUserCfg> CopyOfUsers() const;

  const Sandbox& Box() const { return *sandbox_; }
  const std::filesystem::path& Dir() const { return dir_; }

 private:
  std::filesystem::path dir_;
  std::unique_ptr<Sandbox> sandbox_;
  std::mutex storeMutex_;
  mutable std::mutex snapMutex_;
  Snapshot<model::TSSHDConfig> config_;
  Snapshot<model::TSSHUserCfg> users_;
};

}  // namespace ward::devserver

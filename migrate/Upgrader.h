#pragma once
// The configuration upgrade: a server configuration file of generation 4 or older is raised to
// generation 5 and given the administrator password hash in the current form.
#include <filesystem>
#include <stdexcept>
#include <string>

#include "model/UConfig3.h"

namespace ward::migrate {

// Every failure of the upgrade, with a message fit for the user.
class UpgradeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The generation this upgrader writes; files at it or above are left alone.
constexpr int32_t kCurrentGeneration = 5;

// <machine-wide application data>/Wardmere/sshdconf.xml
std::filesystem::path ConfigFilePath();

class TConfigUpgrader {
 public:
  explicit TConfigUpgrader(std::filesystem::path file);

  // Loads the file. False when there is nothing to do: no file, or a file already at generation 5 or
  // later. Throws UpgradeError when the file cannot be read as a configuration document.
  bool NeedsUpgrade();

  // Stores MD5Hex of the password exactly as typed (UTF-8, not trimmed, empty allowed) and generation
  // 5, and rewrites the file. The write replaces the file in one step, so a failure leaves the old
  // file as it was. Throws UpgradeError.
  void Upgrade(const std::string& password);

  const std::filesystem::path& File() const { return file_; }
  model::TSSHDConfig& Config() { return conf_; }

 private:
  std::filesystem::path file_;
  model::TSSHDConfig conf_;
};

}  // namespace ward::migrate

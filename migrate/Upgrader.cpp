#include "migrate/Upgrader.h"

#include "mgmt/Helpers.h"
#include "platform/AppData.h"
#include "platform/FileIO.h"

namespace ward::migrate {

std::filesystem::path ConfigFilePath() {
  return platform::WardmereDataDir() / "sshdconf.xml";
}

// The object reads and writes the current field set. For a genuine file of generation 4 or older that is
// byte for byte what the older set gives (such a file has no AllowedFwd and no ldDebug); an old file
// that does hold either keeps it, since dropping a setting the administrator made is worse.
TConfigUpgrader::TConfigUpgrader(std::filesystem::path file)
    : file_(std::move(file)), conf_(model::ConfigFieldSet::Current) {}

bool TConfigUpgrader::NeedsUpgrade() {
  try {
    if (!conf_.LoadFromFile(file_)) return false;
  } catch (const std::exception& e) {
    throw UpgradeError("The configuration file \"" + file_.string() +
                       "\" cannot be read as a configuration document, so it was not upgraded:\n" + e.what());
  }
  return conf_.ConfigFileGeneration() < kCurrentGeneration;
}

void TConfigUpgrader::Upgrade(const std::string& password) {
  conf_.SetConfigFileGeneration(kCurrentGeneration);
  conf_.SetAdminPassHash(mgmt::MD5Hex(password));
  try {
    conf_.SaveToFile(file_);
  } catch (const std::exception& e) {
    throw UpgradeError("The configuration file \"" + file_.string() +
                       "\" could not be saved; it was left as it was:\n" + e.what());
  }
}

}  // namespace ward::migrate

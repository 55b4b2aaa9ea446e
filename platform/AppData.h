#pragma once
#include <filesystem>
#include <string>

namespace ward::platform {

// The machine-wide application-data folder: the setting COMMON_APPDATA (see Settings.h), else /var/lib.
std::filesystem::path CommonAppDataDir();
// <machine-wide folder>/Wardmere, where the programs keep sshdconf.xml and recent.lst.
std::filesystem::path WardmereDataDir();

// The user's own data folder for these tools: $XDG_DATA_HOME/wardmere, else ~/.local/share/wardmere;
// empty when neither variable names an absolute folder.
std::filesystem::path UserDataDir();

// Whether this process could create and replace files in folder: the folder, or when it does not exist yet
// the nearest existing folder above it (where the missing ones would be made), is a writable folder.
bool CanWriteInto(const std::filesystem::path& folder);

// Where a file meant to be shared by every user of the machine is kept: WardmereDataDir()/name when this
// process can write there; otherwise UserDataDir()/name when it can write that, so that an ordinary user
// of an installed program keeps a list of their own; when neither can be written, the machine-wide path,
// so that the failure names the file the tools share.
std::filesystem::path SharedOrUserDataFile(const std::string& name);

}  // namespace ward::platform

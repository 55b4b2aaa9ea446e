// Every setting of the programs is read by one rule: WARDMERE_<NAME> from the environment, else the line
// NAME=value of the settings file ($WARDMERE_SETTINGS_FILE, else $XDG_CONFIG_HOME/wardmere/wardmere.conf,
// else ~/.config/wardmere/wardmere.conf), else the default. Each setting is read here through the function
// its programs call, so a reader that bypasses the rule fails.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "mgmt/Tls.h"
#include "platform/AppData.h"
#include "platform/CodePage.h"
#include "platform/Settings.h"
#include "tests/common/TempDir.h"

namespace ward::platform::test {
namespace {

namespace fs = std::filesystem;
using ::ward::test::TempDir;

struct SettingCase {
  const char* name;
  std::function<std::string()> read;  // what the programs call
  const char* defaultValue;
  const char* fileValue;
  const char* envValue;
};

const SettingCase kSettings[] = {
    {"SECURE_KEY", [] { return mgmt::SecureKeySetting(); }, "kettlewhisper", "from-file-key", "from-env-key"},
    {"CODEPAGE", [] { return AnsiCodePage(); }, "WINDOWS-1252", "WINDOWS-1251", "ISO-8859-15"},
    {"COMMON_APPDATA", [] { return CommonAppDataDir().string(); }, "/var/lib", "/srv/from-file",
     "/srv/from-env"},
};

// Clears every variable the lookup reads and puts the old values back afterwards.
class CleanEnvironment {
 public:
  CleanEnvironment() {
    for (const SettingCase& s : kSettings) Save(std::string("WARDMERE_") + s.name);
    for (const char* v : {"WARDMERE_SETTINGS_FILE", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "HOME"}) Save(v);
    SetAnsiCodePage("");  // no override: the code page comes from the setting
  }
  ~CleanEnvironment() {
    for (const auto& [name, value] : saved_) {
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
    SetAnsiCodePage("WINDOWS-1252");
  }
  CleanEnvironment(const CleanEnvironment&) = delete;
  CleanEnvironment& operator=(const CleanEnvironment&) = delete;

 private:
  void Save(const std::string& name) {
    const char* v = std::getenv(name.c_str());
    saved_[name] = v ? std::optional<std::string>(v) : std::nullopt;
    ::unsetenv(name.c_str());
  }
  std::map<std::string, std::optional<std::string>> saved_;
};

void WriteConf(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// Where the settings file is looked for, and the variables that point there.
struct FileSource {
  const char* what;
  std::function<fs::path(const fs::path& root)> place;  // sets the variables, returns the file
};

const FileSource kFileSources[] = {
    {"WARDMERE_SETTINGS_FILE",
     [](const fs::path& root) {
       const fs::path f = root / "elsewhere" / "my.conf";
       ::setenv("WARDMERE_SETTINGS_FILE", f.c_str(), 1);
       // The named file wins over the other places, which hold decoys.
       ::setenv("XDG_CONFIG_HOME", (root / "xdg").c_str(), 1);
       WriteConf(root / "xdg" / "wardmere" / "wardmere.conf", "SECURE_KEY=decoy\nCODEPAGE=decoy\n");
       return f;
     }},
    {"XDG_CONFIG_HOME",
     [](const fs::path& root) {
       ::setenv("XDG_CONFIG_HOME", (root / "xdg").c_str(), 1);
       ::setenv("HOME", (root / "home").c_str(), 1);
       WriteConf(root / "home" / ".config" / "wardmere" / "wardmere.conf", "SECURE_KEY=decoy\n");
       return root / "xdg" / "wardmere" / "wardmere.conf";
     }},
    {"HOME",
     [](const fs::path& root) {
       ::setenv("HOME", (root / "home").c_str(), 1);
       return root / "home" / ".config" / "wardmere" / "wardmere.conf";
     }},
};

TEST(Settings, EachSettingFollowsTheOneRule) {
  for (const SettingCase& s : kSettings) {
    SCOPED_TRACE(s.name);
    const std::string line = std::string(s.name) + " = " + s.fileValue + "  \n";
    for (const FileSource& src : kFileSources) {
      SCOPED_TRACE(src.what);
      CleanEnvironment env;
      TempDir root;
      EXPECT_EQ(s.read(), s.defaultValue) << "no source at all";
      // Comments, blank lines, other names and lines without "=" are passed over.
      WriteConf(src.place(root.path),
                "# " + std::string(s.name) + "=commented\n\nOTHER=x\nnonsense\n" + line);
      EXPECT_EQ(s.read(), s.fileValue);
      ::setenv((std::string("WARDMERE_") + s.name).c_str(), s.envValue, 1);
      EXPECT_EQ(s.read(), s.envValue) << "the environment wins over the file";
    }
  }
}

TEST(Settings, MissingOrUnreadableFileGivesTheDefault) {
  CleanEnvironment env;
  TempDir root;
  ::setenv("WARDMERE_SETTINGS_FILE", (root.path / "absent.conf").c_str(), 1);
  EXPECT_EQ(Setting("SECURE_KEY", "dflt"), "dflt");
  fs::create_directories(root.path / "a-folder.conf");
  ::setenv("WARDMERE_SETTINGS_FILE", (root.path / "a-folder.conf").c_str(), 1);
  EXPECT_EQ(Setting("SECURE_KEY", "dflt"), "dflt");
}

TEST(Settings, EmptyMachineWideFolderMeansTheDefault) {
  // An empty folder name would put the machine-wide files wherever the program was started.
  CleanEnvironment env;
  ::setenv("WARDMERE_COMMON_APPDATA", "", 1);
  EXPECT_EQ(CommonAppDataDir(), fs::path("/var/lib"));
  EXPECT_EQ(WardmereDataDir(), fs::path("/var/lib/Wardmere"));
}

// The machine-wide list of an installed program lies in /var/lib, which an ordinary user cannot write: such
// a user keeps a list of their own in the user data folder. A file where a folder should be blocks a folder
// even for root, which passes every permission check.
TEST(SharedOrUserDataFile, FallsBackToTheUserFolderOnlyWhenTheSharedOneCannotBeWritten) {
  struct Case {
    const char* what;
    bool makeCommon;  // whether the machine-wide folder itself exists
    bool sharedBlocked;
    bool userBlocked;
    const char* xdgDataHome;  // nullptr: unset; "@": the test's own folder
    const char* expected;     // "shared", "xdg" or "home"
  };
  const Case cases[] = {
      {"shared writable", true, false, false, "@", "shared"},
      {"shared folder not made yet, its parent writable", false, false, false, "@", "shared"},
      {"shared blocked", true, true, false, "@", "xdg"},
      {"shared blocked, no XDG_DATA_HOME", true, true, false, nullptr, "home"},
      {"shared blocked, relative XDG_DATA_HOME is ignored", true, true, false, "relative/data", "home"},
      {"neither writable: the shared path, so the failure names it", true, true, true, "@", "shared"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CleanEnvironment env;
    TempDir root;
    const fs::path common = root.path / "common", xdg = root.path / "data", home = root.path / "home";
    ::setenv("WARDMERE_COMMON_APPDATA", common.c_str(), 1);
    ::setenv("HOME", home.c_str(), 1);
    if (c.xdgDataHome) ::setenv("XDG_DATA_HOME", *c.xdgDataHome == '@' ? xdg.c_str() : c.xdgDataHome, 1);
    if (c.makeCommon) fs::create_directories(common);
    if (c.sharedBlocked) WriteConf(common / "Wardmere", "in the way");
    if (c.userBlocked) {
      WriteConf(xdg / "wardmere", "in the way");
      WriteConf(home / ".local" / "share" / "wardmere", "in the way");
    }
    const std::map<std::string, fs::path> where = {
        {"shared", common / "Wardmere" / "recent.lst"},
        {"xdg", xdg / "wardmere" / "recent.lst"},
        {"home", home / ".local" / "share" / "wardmere" / "recent.lst"}};
    EXPECT_EQ(SharedOrUserDataFile("recent.lst"), where.at(c.expected));
  }
}

TEST(SharedOrUserDataFile, WritabilityFollowsTheFolderPermissions) {
  TempDir root;
  const fs::path dir = root.path / "ro";
  fs::create_directories(dir);
  EXPECT_TRUE(CanWriteInto(dir / "not" / "made" / "yet"));
  EXPECT_FALSE(CanWriteInto(fs::path()));
  fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
  // root writes anyway; for everyone else a read-only folder is not writable.
  EXPECT_EQ(CanWriteInto(dir), ::geteuid() == 0);
  fs::permissions(dir, fs::perms::owner_all);
}

}  // namespace
}  // namespace ward::platform::test

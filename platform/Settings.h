#pragma once
// Program settings: the environment first, then the per-user settings file, then the built-in default.
//
// A setting NAME is read from the environment variable WARDMERE_<NAME>; failing that, from the line
// "NAME=value" of the settings file ($WARDMERE_SETTINGS_FILE, else $XDG_CONFIG_HOME/wardmere/wardmere.conf,
// else ~/.config/wardmere/wardmere.conf). Lines starting with '#' are comments.
#include <string>

namespace ward::platform {

std::string Setting(const std::string& name, const std::string& defaultValue);

}  // namespace ward::platform

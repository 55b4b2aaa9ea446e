#pragma once
// The text forms the settings pages convert to and from: the comma list of the address filters and the
// index lists of the protocol tweaks, plus the fixed item tables whose order is the server's numbering.
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ward::console {

// Raised when a configuration value cannot be shown on the pages (for example an index list entry that
// is not a position of its list). The caller treats it like any other failed load.
class SettingsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Item captions by position. The order is the server's algorithm numbering, so it is part of the format.
std::span<const char* const> SftpVersionItems();
std::span<const char* const> AuthMethodItems();
std::span<const char* const> MacItems();
std::span<const char* const> CryptoItems();

// Reads an index list for a list of itemCount items: the checked flag of every position. Throws
// SettingsError for an entry that is not a whole number or not a position of the list.
std::vector<bool> ParseIndexList(std::string_view text, size_t itemCount);

// Positions of the set flags in ascending order, joined by commas; none set gives an empty text.
std::string BuildIndexList(const std::vector<bool>& checked);

// The folder part of a server path: everything up to and including its last "\", "/" or ":".
std::string ServerFolderPart(std::string_view path);

}  // namespace ward::console

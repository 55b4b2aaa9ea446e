/*
 * Holds the captions of four settings check lists and converts between a comma list of item
 * positions, as the configuration keeps it, and one flag per item. ParseIndexList reads such text
 * into flags and throws SettingsError on any entry that is not an integer or not a valid position;
 * BuildIndexList writes the set flags back in ascending order. ServerFolderPart keeps the folder
 * part of a path.
 */
#include "console/settings/USettingsLists.h"

#include <array>
#include <charconv>

#include "model/Persistent.h"

namespace ward::console {

namespace {

// A caption's array position is its index in these lists; inserting or reordering shifts every
// later index.
constexpr std::array<const char*, 7> kSftpVersions = {"SFTP v0", "SFTP v1", "SFTP v2", "SFTP v3",
                                                      "SFTP v4", "SFTP v5", "SFTP v6"};
constexpr std::array<const char*, 3> kAuthMethods = {"Password based", "Public Key", "Keyboard-interactive"};
// Items 10 to 12 end with a blank; the captions stay exactly as administrators have always seen them.
constexpr std::array<const char*, 14> kMacs = {
    "SHA1",   "SHA1-96",   "MD5",     "MD5-96",  "NONE",    "RIPE MD-160", "RIPE MD", "RIPE MD OPENSSH",
    "SHA256", "SHA256-96", "UMAC32 ", "UMAC64 ", "UMAC96 ", "UMAC128"};
constexpr std::array<const char*, 31> kCiphers = {"3DES",
                                                  "BLOWFISH",
                                                  "TWOFISH 256",
                                                  "TWOFISH 192",
                                                  "TWOFISH 128",
                                                  "AES 256",
                                                  "AES 192",
                                                  "AES 128",
                                                  "SERPENT 256",
                                                  "SERPENT 192",
                                                  "SERPENT 128",
                                                  "ARCFOUR",
                                                  "IDEA",
                                                  "CAST 128",
                                                  "NONE",
                                                  "DES",
                                                  "AES 128 (CTR)",
                                                  "AES 192 (CTR)",
                                                  "AES 256 (CTR)",
                                                  "3DES (CTR)",
                                                  "BLOWFISH (CTR)",
                                                  "TWOFISH 128 (CTR)",
                                                  "TWOFISH 192 (CTR)",
                                                  "TWOFISH 256 (CTR)",
                                                  "SERPENT 128 (CTR)",
                                                  "SERPENT 192 (CTR)",
                                                  "SERPENT 256 (CTR)",
                                                  "IDEA (CTR)",
                                                  "CAST 128 (CTR)",
                                                  "ARCFOUR 128",
                                                  "ARCFOUR 256"};

}  // namespace

// The spans view static arrays, so they stay valid for the whole run.
std::span<const char* const> SftpVersionItems() {
  return kSftpVersions;
}
std::span<const char* const> AuthMethodItems() {
  return kAuthMethods;
}
std::span<const char* const> MacItems() {
  return kMacs;
}
std::span<const char* const> CryptoItems() {
  return kCiphers;
}

std::vector<bool> ParseIndexList(std::string_view text, size_t itemCount) {
  // Every flag starts unset; a position listed twice just sets its flag again.
  std::vector<bool> checked(itemCount, false);
  model::TStringList entries;
  entries.SetCommaText(text);
  for (const std::string& entry : entries.Lines()) {
    long long pos = -1;
    const char* first = entry.data();
    const char* last = entry.data() + entry.size();
    // std::from_chars does not accept a leading plus sign, so it is skipped here: "+3" reads as 3,
    // while "+" alone still fails.
    if (first != last && *first == '+') ++first;
    auto [ptr, ec] = std::from_chars(first, last, pos);
    // "3x" stops parsing early and fails the ptr check; an empty entry or a number too large for
    // long long fails as well, each with the integer message.
    if (entry.empty() || ec != std::errc() || ptr != last) {
      throw SettingsError("'" + entry + "' is not a valid integer value");
    }
    // With 7 items, "7" and "-1" both throw; the cast keeps the comparison unsigned once pos is
    // known to be non-negative.
    if (pos < 0 || static_cast<unsigned long long>(pos) >= itemCount) {
      throw SettingsError("List index out of bounds (" + entry + ")");
    }
    checked[static_cast<size_t>(pos)] = true;
  }
  return checked;
}

std::string BuildIndexList(const std::vector<bool>& checked) {
  std::string out;
  // {false, true, false, true} gives "1,3"; no set flag gives an empty string.
  for (size_t i = 0; i < checked.size(); ++i) {
    if (!checked[i]) continue;
    if (!out.empty()) out += ',';
    out += std::to_string(i);
  }
  return out;
}

std::string ServerFolderPart(std::string_view path) {
  // "C:\ward\host.key" gives "C:\ward\", "C:host.key" gives "C:", and "host.key" gives an empty
  // string; the separator is kept.
  const size_t pos = path.find_last_of("\\/:");
  if (pos == std::string_view::npos) return {};
  return std::string(path.substr(0, pos + 1));
}

}  // namespace ward::console

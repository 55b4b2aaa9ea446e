#pragma once
// Line handling shared by the key text forms (internal header).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ward::keys::text {

bool IsBlank(char c);
// Blanks and control characters around a text.
std::string_view Trim(std::string_view s);
std::string_view TrimBlanks(std::string_view s);
// Lines split at CR LF, LF or CR.
std::vector<std::string_view> SplitLines(std::string_view text);
// Case-insensitive ASCII comparison.
bool EqualsNoCase(std::string_view a, std::string_view b);

// A Base64 body between two marker lines with optional "Tag: value" header lines first (RFC 4716 and the
// ssh.com private key file). A header value ending in a backslash continues on the next line. The text
// must start with the begin marker and end with the end marker (blanks after a marker are ignored).
struct Armored {
  std::string comment;  // the Comment header's value, surrounding double quotes removed
  std::string body;     // decoded bytes
};
std::optional<Armored> ParseArmored(std::string_view text, std::string_view beginMarker,
                                    std::string_view endMarker);

// Base64 of bytes cut into lines of width characters, each followed by lineEnd.
std::string Base64Lines(std::string_view bytes, size_t width, std::string_view lineEnd);

}  // namespace ward::keys::text

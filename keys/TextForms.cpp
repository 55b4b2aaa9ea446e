/*
 * Provides the text helpers shared by the key formats: trimming, splitting at any line-break
 * style, ASCII case-insensitive comparison, reading a marker-framed Base64 block with leading
 * headers, and wrapping Base64 output into lines. ParseArmored builds on SplitLines, TrimBlanks
 * and EqualsNoCase, then hands the collected body to the platform Base64 decoder.
 */
#include "keys/TextForms.h"

#include "platform/Digest.h"

namespace ward::keys::text {
namespace {
bool IsBlankOrControl(char c) {
  // Bytes at or above 0x80 count as neither blank nor control, so Trim leaves UTF-8 text at the
  // edges intact.
  return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F;
}
char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
}  // namespace

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlankOrControl(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlankOrControl(s.back())) s.remove_suffix(1);
  return s;
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      lines.push_back(text.substr(start, i - start));
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      start = i + 1;
    }
  }
  // The piece after the last break is always pushed. For example, "a\r\nb\n" gives a, b and an
  // empty line, and empty text gives one empty line.
  lines.push_back(text.substr(start));
  return lines;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

std::optional<Armored> ParseArmored(std::string_view text, std::string_view beginMarker,
                                    std::string_view endMarker) {
  const auto lines = SplitLines(text);
  // Needs at least the begin marker, one inner line and the end marker. A final line break leaves
  // an empty last line, which fails the end-marker check.
  if (lines.size() < 3 || TrimBlanks(lines.front()) != beginMarker || TrimBlanks(lines.back()) != endMarker)
    return std::nullopt;
  Armored out;
  std::string body;
  bool inHeaders = true;
  for (size_t i = 1; i + 1 < lines.size(); ++i) {
    const std::string_view line = lines[i];
    const size_t colon = line.find(':');
    // Headers end at the first line without a colon. From then on every line goes to the body,
    // whether or not it holds a colon.
    if (inHeaders && colon != std::string_view::npos) {
      // Header tag: 1 to 64 printable characters without blanks.
      const std::string_view tag = line.substr(0, colon);
      if (tag.empty() || tag.size() > 64) return std::nullopt;
      for (char c : tag)
        if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F)
          return std::nullopt;
      std::string value(TrimBlanks(line.substr(colon + 1)));
      while (!value.empty() && value.back() == '\\') {
        value.pop_back();
        // The outer loop variable advances here, so the outer loop resumes after the last
        // continuation line.
        if (++i + 1 >= lines.size()) return std::nullopt;  // the end marker is never a continuation
        value += TrimBlanks(lines[i]);
      }
      // Only Comment is kept. Any other header is checked for a well-formed tag and then dropped.
      if (EqualsNoCase(tag, "Comment")) {
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
          value = value.substr(1, value.size() - 2);
        out.comment = std::move(value);
      }
      continue;
    }
    inHeaders = false;
    body.append(line);  // the decoder refuses anything but Base64 and blanks
  }
  if (!platform::Base64Decode(body, out.body)) return std::nullopt;
  return out;
}

std::string Base64Lines(std::string_view bytes, size_t width, std::string_view lineEnd) {
  const std::string b64 = platform::Base64Encode(bytes);
  std::string out;
  // A 100-character encoding at width 70 gives lines of 70 and 30 characters, each followed by
  // lineEnd. No input bytes give an empty string.
  for (size_t i = 0; i < b64.size(); i += width) out.append(b64, i, width).append(lineEnd);
  return out;
}

}  // namespace ward::keys::text

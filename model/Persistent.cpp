/*
 * Stores TPersistent object trees as XML and reads them back, driven by each object's property
 * table. WriteDocument walks the tree through Writer: collection items first, then properties in
 * table order, then a string list's lines as a Base64 binary block, all with CRLF line ends and
 * tab indentation. Zero numbers, empty text and null objects are left out. ReadDocument parses
 * with pugixml, and Reader walks the same order, matching element names to properties without
 * regard to ASCII case, so an absent element leaves its value as it was. Bad numbers and malformed
 * documents throw XmlError, while unknown enumeration names and mismatched class tags only go to
 * the diagnostic sink.
 */
#include "model/Persistent.h"

#include <pugixml.hpp>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <limits>
#include <mutex>

#include "platform/CodePage.h"
#include "platform/Digest.h"

namespace ward::model {

// ---------------------------------------------------------------------------------------------------
// Base classes

const PropertyTable& TPersistent::Properties() const {
  // A function-local static, so the returned reference stays valid for every caller; all types
  // without properties share it.
  static const PropertyTable empty;
  return empty;
}

void TCollection::Delete(int i) {
  // Negative and past-the-end positions throw instead of erasing, which leaves the collection
  // unchanged.
  if (i < 0 || i >= Count()) throw std::out_of_range("collection position out of range");
  items_.erase(items_.begin() + i);
}

PropInfo ObjectProp(std::string name, const TPersistent* (*get)(const TPersistent&),
                    TPersistent* (*getMutable)(TPersistent&)) {
  // Only name, kind and the two object accessors are set; the reader uses getMutableObject and the
  // writer uses getObject.
  PropInfo p;
  p.name = std::move(name);
  p.kind = PropKind::Object;
  p.getObject = get;
  p.getMutableObject = getMutable;
  return p;
}

float NarrowToFloat(double v) {
  // Finite doubles beyond float range become a signed infinity, since a static_cast of an
  // out-of-range value is undefined; NaN and in-range values pass through the cast.
  constexpr double kMax = std::numeric_limits<float>::max();
  if (v > kMax) return std::numeric_limits<float>::infinity();
  if (v < -kMax) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(v);
}

std::string TStringList::JoinedText() const {
  std::string out;
  for (size_t i = 0; i < lines_.size(); ++i) {
    // CRLF goes between lines and never after the last one, so lines a and b give a, CR, LF, b.
    if (i > 0) out += "\r\n";
    out += lines_[i];
  }
  return out;
}

std::string TStringList::CommaText() const {
  // A single empty line would otherwise give empty text, which SetCommaText reads back as no lines
  // at all; the pair of quotes keeps it as one empty line.
  if (lines_.size() == 1 && lines_[0].empty()) return "\"\"";
  std::string out;
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (i > 0) out += ',';
    const std::string& s = lines_[i];
    bool quote = false;
    // Any byte up to space, a quote or a comma forces quoting, because SetCommaText ends an
    // unquoted item at blanks and commas and a leading quote starts a quoted one. Lines a b and c
    // give "a b",c, and an empty line among others is written as nothing between commas.
    for (unsigned char c : s)
      if (c <= ' ' || c == '"' || c == ',') quote = true;
    if (!quote) {
      out += s;
      continue;
    }
    out += '"';
    for (char c : s) {
      // Quotes inside a quoted item are doubled, which is the form SetCommaText turns back into
      // one quote.
      if (c == '"') out += '"';
      out += c;
    }
    out += '"';
  }
  return out;
}

void TStringList::SetCommaText(std::string_view text) {
  lines_.clear();
  size_t p = 0;
  const size_t n = text.size();
  // Blank means bytes 1 to 32; a NUL is not skipped, so the loop below can stop on it.
  auto blank = [&](size_t i) {
    return i < n && static_cast<unsigned char>(text[i]) >= 1 && static_cast<unsigned char>(text[i]) <= ' ';
  };
  while (blank(p)) ++p;
  while (p < n) {
    std::string s;
    if (text[p] == '"') {
      ++p;
      while (p < n) {
        if (text[p] == '"') {
          if (p + 1 < n && text[p + 1] == '"') {
            s += '"';
            p += 2;
            continue;
          }
          ++p;
          break;
        }
        s += text[p++];
      }
    } else {
      // Unquoted items end at any byte up to space as well as at a comma, so a b,c yields the
      // three lines a, b and c.
      const size_t start = p;
      while (p<n&& static_cast<unsigned char>(text[p])> ' ' && text[p] != ',') ++p;
      s.assign(text.substr(start, p - start));
    }
    lines_.push_back(std::move(s));
    while (blank(p)) ++p;
    if (p < n && text[p] == ',') {
      // A comma as the very last byte still ends an item, so "a," gives a and an empty line, while
      // a comma followed only by blanks gives just a.
      if (p + 1 == n) lines_.emplace_back();
      do ++p;
      while (blank(p));
    } else if (p < n && text[p] == '\0') {
      // A NUL where a separator is expected ends the parse, and the bytes after it are ignored.
      break;
    }
  }
}

// ---------------------------------------------------------------------------------------------------
// Diagnostics

namespace {

// gSink is read and replaced only while gSinkMutex is held.
std::mutex gSinkMutex;
DiagnosticSink gSink;

void Diagnose(const std::string& message) {
  // The sink is copied under the lock and called outside it, so a sink that itself calls
  // SetDiagnosticSink does not deadlock, and a slow sink does not block other callers.
  DiagnosticSink sink;
  {
    std::lock_guard lock(gSinkMutex);
    sink = gSink;
  }
  if (sink)
    sink(message);
  else
    std::cerr << "wardmere: " << message << '\n';
}

}  // namespace

void SetDiagnosticSink(DiagnosticSink sink) {
  std::lock_guard lock(gSinkMutex);
  // An empty function brings back the standard-error fallback in Diagnose.
  gSink = std::move(sink);
}

// ---------------------------------------------------------------------------------------------------
// Numbers

bool ParseInt32(std::string_view text, int32_t& value) {
  size_t i = 0;
  bool negative = false;
  // One optional sign is allowed; empty text or a lone sign fails at the next check.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return false;
  int64_t v = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
    // Stopping once the magnitude passes 2^31 keeps v from overflowing on long digit runs. 2^31
    // itself is let through so that -2147483648 parses, while +2147483648 fails the range check
    // below.
    if (v > int64_t{1} << 31) return false;
  }
  if (negative) v = -v;
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return false;
  value = static_cast<int32_t>(v);
  return true;
}

bool ParseFloat(std::string_view text, double& value) {
  // Check the shape first: from_chars alone would also take "inf", "nan" and hexadecimal forms.
  size_t i = 0;
  const size_t n = text.size();
  // The sign is stepped over and applied after conversion, because from_chars does not accept a
  // leading plus.
  if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
  const size_t numberStart = i;
  size_t digits = 0;
  while (i < n && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  if (i < n && text[i] == '.') {
    ++i;
    while (i < n && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  }
  // At least one digit is needed in the integer or fraction part: "5." and ".5" pass, while "."
  // and "e3" fail.
  if (digits == 0) return false;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    size_t expDigits = 0;
    while (i < n && text[i] >= '0' && text[i] <= '9') ++i, ++expDigits;
    // An exponent mark needs digits, so "1e" and "1e+" fail.
    if (expDigits == 0) return false;
  }
  if (i != n) return false;
  double v = 0;
  const char* first = text.data() + numberStart;
  const char* last = text.data() + n;
  const auto [ptr, ec] = std::from_chars(first, last, v, std::chars_format::general);
  // Out-of-range input such as 1e999 comes back as an error code and fails here, as would any
  // non-finite result.
  if (ec != std::errc() || ptr != last || !std::isfinite(v)) return false;
  // Example: -1.5e3 passes the shape check, is converted from 1.5e3 to 1500 and is returned as
  // -1500.
  value = (numberStart > 0 && text[0] == '-') ? -v : v;
  return true;
}

std::size_t FindXmlForbiddenChar(std::string_view utf8) {
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    // XML 1.0 allows no byte below 0x20 other than tab, LF and CR in text, not even as a character
    // reference.
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return i;
    // U+FFFE and U+FFFF are EF BF BE and EF BF BF.
    if (c == 0xEF && i + 2 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) == 0xBF &&
        (static_cast<unsigned char>(utf8[i + 2]) & 0xFE) == 0xBE)
      return i;
  }
  return std::string_view::npos;
}

std::string XmlForbiddenCharName(std::string_view utf8, std::size_t at) {
  const auto c = static_cast<unsigned char>(utf8.at(at));
  unsigned code = c;
  // A byte of 0x20 or more here can only be the EF lead found by FindXmlForbiddenChar, so the low
  // bit of the third byte picks U+FFFF or U+FFFE; a control byte is named by its own value, so
  // 0x01 gives U+0001.
  if (c >= 0x20) code = at + 2 < utf8.size() && (utf8[at + 2] & 1) ? 0xFFFF : 0xFFFE;
  char buf[8];
  std::snprintf(buf, sizeof buf, "U+%04X", code);
  return buf;
}

std::string RenderFloat(double value) {
  // Non-finite values and zero are written as fixed words before the digit work, which relies on a
  // finite non-zero magnitude.
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  if (value == 0) return "0";
  std::string out;
  if (value < 0) out += '-';
  // Scientific form with five decimals gives the six significant digits correctly rounded (a carry into
  // a seventh digit is already folded into the exponent): d.ddddde[+-]XX. to_chars, unlike printf,
  // ignores the locale: the console's locale may have a decimal separator of more than one byte.
  char buf[40];
  const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, 5);
  *res.ptr = '\0';
  // buf holds d.ddddde+XX, so the lead digit is at 0, the other five are at 2 to 6, and the signed
  // exponent starts at 8.
  char digitsBuf[6];
  digitsBuf[0] = buf[0];
  std::memcpy(digitsBuf + 1, buf + 2, 5);
  int exp10 = std::atoi(buf + 8);
  int e = exp10 + 1;  // digits before the decimal point
  // Trailing zeros are trimmed only while they lie after the decimal point: for 1500 the digits
  // 150000 shrink to 1500 and stop, since e is 4.
  int d = 6;
  while (d > e && d > 1 && digitsBuf[d - 1] == '0') --d;
  bool scientific = false;
  int n = 0;
  // Trimming stops at e, so e > d + 2 can only hold with d = 6. In effect the form is scientific
  // below 0.01 or from 1E8 upward: 12345678 gives 12345700, 123456789 gives 1.23457E8, 0.0012345
  // gives 1.2345E-3.
  if (e < -1 || e > d + 2) {
    scientific = true;
    n = e - 1;
    e = 1;
  }
  std::string digits(digitsBuf, static_cast<size_t>(d));
  while (static_cast<int>(digits.size()) < e) digits += '0';
  d = static_cast<int>(digits.size());
  // Values under 1 get leading zeros until the point comes first: 0.05 has the digit 5 with e =
  // -1, becomes 05 and is written .05, with no zero before the point.
  while (e < 0) {
    digits.insert(digits.begin(), '0');
    ++e;
  }
  // A point is written only when digits follow it, so 1500 has none.
  if (e == 0)
    out += '.';
  else if (d > e)
    digits.insert(static_cast<size_t>(e), 1, '.');
  out += digits;
  if (scientific) {
    out += 'E';
    // The exponent follows E plainly, with a minus sign when negative, no plus sign and no
    // padding.
    out += std::to_string(n);
  }
  return out;
}

// ---------------------------------------------------------------------------------------------------
// Unicode helpers for the string-list block

namespace {

// Decodes one UTF-8 sequence at s[i]; an invalid or truncated one yields U+FFFD and consumes one byte.
char32_t NextCodePoint(std::string_view s, size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  size_t len = 0;
  char32_t cp = 0;
  char32_t min = 0;
  // Lead bytes C0, C1 and F5 to FF are refused at once; C0 and C1 could only start overlong forms.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    ++i;
    return 0xFFFD;
  }
  // A sequence cut off by the end of the text consumes only its lead byte, so the bytes after it
  // are decoded on their own.
  if (i + len > s.size()) {
    ++i;
    return 0xFFFD;
  }
  for (size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  // Overlong forms (below min), values past U+10FFFF and surrogate halves are invalid in UTF-8; E0
  // 80 80, for example, decodes to 0, which is below 0x800, and becomes U+FFFD.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return 0xFFFD;
  }
  i += len;
  return cp;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Invalid sequences replaced by U+FFFD, so that every line in memory is valid UTF-8.
std::string ValidUtf8(std::string_view s) {
  bool plain = true;
  for (size_t i = 0; i < s.size() && plain;) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    const size_t before = i;
    plain = NextCodePoint(s, i) != 0xFFFD || i - before == 3;  // a real U+FFFD takes three bytes
  }
  // Text that is already valid is copied unchanged; only otherwise is it rebuilt code point by
  // code point, each invalid byte becoming one U+FFFD.
  if (plain) return std::string(s);
  std::string out;
  out.reserve(s.size() + 8);
  for (size_t i = 0; i < s.size();) AppendUtf8(out, NextCodePoint(s, i));
  return out;
}

void AppendU32(std::string& out, uint32_t v) {
  // Four bytes, least significant first.
  for (int k = 0; k < 4; ++k) out += static_cast<char>((v >> (8 * k)) & 0xFF);
}

void AppendU16(std::string& out, uint32_t unit) {
  out += static_cast<char>(unit & 0xFF);
  out += static_cast<char>((unit >> 8) & 0xFF);
}

}  // namespace

std::string EncodeStringListBlock(const std::vector<std::string>& lines) {
  std::string out;
  // The block opens with the name's length byte (7), the name and a 1 marking the list start,
  // matching the checks in DecodeStringListBlock.
  out += '\x07';
  out += "Strings";
  out += '\x01';
  for (const std::string& u : lines) {
    // n: the line's length in UTF-16 code units.
    size_t n = 0;
    bool high = false;
    for (size_t i = 0; i < u.size();) {
      if (static_cast<unsigned char>(u[i]) >= 0x80) high = true;
      n += NextCodePoint(u, i) >= 0x10000 ? 2 : 1;
    }
    // The 8-bit forms are used when the UTF-8 bytes are fewer than two per UTF-16 unit. abc (3
    // bytes, 3 units) takes form 6 and aé (3 bytes, 2 units) takes form 20, while é (2 bytes, 1
    // unit) and an empty line (0, 0) take form 18.
    if (u.size() < 2 * n) {
      // Form 20 holds UTF-8 for any line with a byte of 0x80 or more, so forms 6 and 12 only carry
      // ASCII, with a one-byte length up to 255 and a four-byte length beyond.
      if (high) {
        out += '\x14';
        AppendU32(out, static_cast<uint32_t>(u.size()));
      } else if (u.size() > 255) {
        out += '\x0C';
        AppendU32(out, static_cast<uint32_t>(u.size()));
      } else {
        out += '\x06';
        out += static_cast<char>(u.size());
      }
      out += u;
    } else {
      out += '\x12';
      AppendU32(out, static_cast<uint32_t>(n));
      for (size_t i = 0; i < u.size();) {
        const char32_t cp = NextCodePoint(u, i);
        if (cp >= 0x10000) {
          // Code points above U+FFFF become a surrogate pair, which is why they count twice in n.
          AppendU16(out, 0xD800 + ((cp - 0x10000) >> 10));
          AppendU16(out, 0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
          AppendU16(out, cp);
        }
      }
    }
  }
  // A zero byte ends the list; the decoder stops there and then requires the block to end.
  out += '\0';
  return out;
}

std::vector<std::string> DecodeStringListBlock(std::string_view block) {
  size_t pos = 0;
  auto need = [&](uint64_t count, const char* what) {
    // The check is written as count > remaining so it cannot overflow, and pos never passes
    // block.size().
    if (count > block.size() - pos)
      throw XmlError(std::string("string-list block is truncated (") + what + ")");
  };
  auto byte = [&](const char* what) {
    need(1, what);
    return static_cast<unsigned char>(block[pos++]);
  };
  auto u32 = [&](const char* what) {
    need(4, what);
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k) v |= uint32_t{static_cast<unsigned char>(block[pos + k])} << (8 * k);
    pos += 4;
    return v;
  };
  const unsigned nameLen = byte("property name");
  need(nameLen, "property name");
  const std::string_view name = block.substr(pos, nameLen);
  pos += nameLen;
  if (name != "Strings")
    throw XmlError("string-list block names the property \"" + std::string(name) +
                   "\" instead of \"Strings\"");
  if (byte("list start") != 1) throw XmlError("string-list block does not start a list");
  std::vector<std::string> lines;
  for (;;) {
    const unsigned form = byte("item");
    if (form == 0) break;
    switch (form) {
      case 6:
      case 12: {
        // Forms 6 and 12 differ only in the width of the length: one byte, or four little-endian
        // bytes.
        const uint32_t len = form == 6 ? byte("item length") : u32("item length");
        need(len, "item text");
        lines.push_back(platform::AnsiToUtf8(block.substr(pos, len)));
        pos += len;
        break;
      }
      case 20: {
        const uint32_t len = u32("item length");
        need(len, "item text");
        lines.push_back(ValidUtf8(block.substr(pos, len)));
        pos += len;
        break;
      }
      case 18: {
        const uint32_t units = u32("item length");
        // The unit count is widened before doubling, so a count near 2^32 cannot wrap to a small
        // byte count.
        need(uint64_t{units} * 2, "item text");
        std::string s;
        s.reserve(units);
        for (uint32_t k = 0; k < units; ++k) {
          auto unitAt = [&](uint32_t idx) {
            return uint32_t{static_cast<unsigned char>(block[pos + 2 * idx])} |
                   uint32_t{static_cast<unsigned char>(block[pos + 2 * idx + 1])} << 8;
          };
          const uint32_t w = unitAt(k);
          // A high surrogate followed by a low one forms one code point, so D83D DE00 gives
          // U+1F600; unpaired halves become U+FFFD.
          if (w >= 0xD800 && w <= 0xDBFF && k + 1 < units) {
            const uint32_t w2 = unitAt(k + 1);
            if (w2 >= 0xDC00 && w2 <= 0xDFFF) {
              AppendUtf8(s, 0x10000 + ((w - 0xD800) << 10) + (w2 - 0xDC00));
              ++k;
              continue;
            }
          }
          AppendUtf8(s, (w >= 0xD800 && w <= 0xDFFF) ? 0xFFFD : w);
        }
        pos += uint64_t{units} * 2;
        lines.push_back(std::move(s));
        break;
      }
      default:
        throw XmlError("string-list block holds an item of unknown form " + std::to_string(form));
    }
  }
  // Bytes after the terminating zero are an error and are not ignored.
  if (pos != block.size()) throw XmlError("string-list block has data after the end of the list");
  return lines;
}

// ---------------------------------------------------------------------------------------------------
// Writer

namespace {

// Declares UTF-8, the encoding ReadDocument forces on the parser.
constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n";

void AppendEscaped(std::string& out, std::string_view text) {
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const char* rep;
    switch (c) {
      case '"':
        rep = "&quot;";
        break;
      case '&':
        rep = "&amp;";
        break;
      case '\'':
        rep = "&apos;";
        break;
      case '<':
        rep = "&lt;";
        break;
      case '>':
        rep = "&gt;";
        break;
      case '\n':
        // LF is written as CRLF, which an XML parser turns back into a single LF, so the text
        // reads back unchanged.
        rep = "\r\n";
        break;
      // A raw CR would come back from any XML parser as LF; the reference keeps it exact.
      case '\r':
        rep = "&#13;";
        break;
      default:
        continue;
    }
    // Unchanged runs between escaped characters are copied in one append.
    out.append(text.data() + start, i - start);
    out += rep;
    start = i + 1;
  }
  out.append(text.data() + start, text.size() - start);
}

class Writer {
 public:
  explicit Writer(std::string& out) : out_(out) {}

  // Writes element name with text and obj's children (obj may be null) at the given level.
  void Element(std::string_view name, std::string_view text, const TPersistent* obj, int level) {
    // The open tag, text and line break are written first and trimmed back once it is known
    // whether any children were written.
    const size_t start = out_.size();
    Open(name, level);
    AppendEscaped(out_, text);
    const size_t afterText = out_.size();
    out_ += "\r\n";
    const size_t childStart = out_.size();
    // path_ names the enclosing elements for the message Refuse builds; it holds views, so those
    // names must outlive the write.
    path_.push_back(name);
    if (obj) Children(*obj, level + 1);
    path_.pop_back();
    // When children were written, the close tag goes on its own line at this element's indent.
    if (out_.size() != childStart) {
      out_.append(static_cast<size_t>(level), '\t');
      Close(name);
    } else if (afterText != start + static_cast<size_t>(level) + name.size() + 2) {
      // The open tag alone takes level + name + 2 bytes, so a longer run means text was written;
      // the line break is then dropped and the close tag follows the text on the same line.
      out_.resize(afterText);
      Close(name);
    } else {
      // With neither text nor children, everything since start is replaced by a self-closing tag
      // at the same indent.
      out_.resize(start);
      out_.append(static_cast<size_t>(level), '\t');
      out_ += '<';
      out_ += name;
      out_ += "/>\r\n";
    }
  }

  void Children(const TPersistent& obj, int level) {
    const ObjectKind kind = obj.Kind();
    if (kind == ObjectKind::Collection) {
      const auto& coll = static_cast<const TCollection&>(obj);
      const std::string_view itemName = coll.ItemClassName();
      // Collection items come first, each as an element named by ItemClassName with no text, so an
      // item without properties becomes a self-closing tag.
      for (int i = 0; i < coll.Count(); ++i) Element(itemName, {}, &coll.ItemAt(i), level);
    }
    for (const PropInfo& p : obj.Properties()) Property(obj, p, level);
    if (kind == ObjectKind::StringList) {
      const auto& list = static_cast<const TStringList&>(obj);
      // An empty list writes no DefinedProperties element, and the reader then leaves the list as
      // it was.
      if (list.Count() > 0) {
        Open("DefinedProperties", level);
        out_ += platform::Base64Encode(EncodeStringListBlock(list.Lines()));
        Close("DefinedProperties");
      }
    }
  }

 private:
  void Open(std::string_view name, int level) {
    out_.append(static_cast<size_t>(level), '\t');
    out_ += '<';
    out_ += name;
    out_ += '>';
  }
  void Close(std::string_view name) {
    out_ += "</";
    out_ += name;
    out_ += ">\r\n";
  }
  void Simple(std::string_view name, std::string_view text, int level) {
    Open(name, level);
    AppendEscaped(out_, text);
    Close(name);
  }

  void Property(const TPersistent& obj, const PropInfo& p, int level) {
    switch (p.kind) {
      case PropKind::Integer: {
        char buf[16];
        // 16 bytes hold any int32 in decimal, which is at most 11 characters.
        const auto r = std::to_chars(buf, buf + sizeof buf, p.getInt(obj));
        Simple(p.name, std::string_view(buf, static_cast<size_t>(r.ptr - buf)), level);
        break;
      }
      case PropKind::Boolean:
      case PropKind::Enumeration: {
        const int32_t v = p.getInt(obj);
        // Booleans and enumerations are written by name, and the table index is the value.
        if (v >= 0 && static_cast<size_t>(v) < p.enumNames.size())
          Simple(p.name, p.enumNames[static_cast<size_t>(v)], level);
        else  // a value the table has no name for: its ordinal, which a reader reports and skips
          Simple(p.name, std::to_string(v), level);
        break;
      }
      case PropKind::Float32:
      case PropKind::Float64: {
        const double v = p.getFloat(obj);
        // Zero is not written, so reading leaves whatever the object already held.
        if (v != 0) Simple(p.name, RenderFloat(v), level);
        break;
      }
      case PropKind::Text: {
        const std::string v = p.getText(obj);
        // Refuse throws, so one forbidden character aborts the whole document instead of dropping
        // one value.
        if (const size_t bad = FindXmlForbiddenChar(v); bad != std::string::npos) Refuse(p.name, v, bad);
        if (!v.empty()) Simple(p.name, v, level);
        break;
      }
      case PropKind::Object: {
        const TPersistent* child = p.getObject(obj);
        if (!child) break;
        // The element text names the child's class in parentheses, the form Assign checks before
        // reading into the child.
        const std::string_view cls = child->ClassName();
        std::string text;
        text.reserve(cls.size() + 2);
        text += '(';
        text += cls;
        text += ')';
        Element(p.name, text, child, level);
        break;
      }
    }
  }

  // A document holding the text would not read again (the character ends or breaks every XML parse):
  // no document is better than one that loses everything stored in it.
  [[noreturn]] void Refuse(std::string_view name, std::string_view text, size_t at) const {
    // The path joins the open element names and the property with slashes: a property Name under
    // elements Root and Child gives Root/Child/Name.
    std::string path;
    for (std::string_view part : path_) {
      path += part;
      path += '/';
    }
    path += name;
    throw XmlError("Element " + path + ": the text holds the character " + XmlForbiddenCharName(text, at) +
                   " at byte " + std::to_string(at) + ", which no XML document can carry");
  }

  std::string& out_;
  std::vector<std::string_view> path_;
};

}  // namespace

std::string WriteDocument(std::string_view rootName, const TPersistent& obj) {
  std::string out;
  out.reserve(4096);
  out += kDeclaration;
  // The root is written at level 0 with no text, so its direct properties sit one tab in.
  Writer(out).Element(rootName, {}, &obj, 0);
  return out;
}

// ---------------------------------------------------------------------------------------------------
// Reader

namespace {

char FoldAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

// a is NUL-terminated (a pugixml name); compares it with b, folding A-Z.
bool SameNameIgnoringCase(const char* a, std::string_view b) {
  // A NUL in a before b ends means a is shorter, and after the loop a must end exactly where b
  // does. Only A-Z fold, so every other byte must match exactly.
  for (size_t i = 0; i < b.size(); ++i) {
    if (a[i] == '\0' || FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return a[b.size()] == '\0';
}

bool SameTextIgnoringCase(std::string_view a, std::string_view b) {
  // The lengths must match first; then bytes are compared with A-Z folded.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  return true;
}

// The element's first text run without the bytes 0..32 at either end.
std::string_view TextOf(const pugi::xml_node& e) {
  // With parse_embed_pcdata, text() reads the text kept in the element node, and the view points
  // into the parsed document for as long as it lives.
  const char* t = e.text().get();
  std::string_view s(t);
  size_t b = 0, n = s.size();
  while (b < n && static_cast<unsigned char>(s[b]) <= 32) ++b;
  while (n > b && static_cast<unsigned char>(s[n - 1]) <= 32) --n;
  return s.substr(b, n - b);
}

std::string PathOf(pugi::xml_node e) {
  std::string path;
  // The walk stops at the document node, whose type is not element, so the path starts at the root
  // element.
  for (; e && e.type() == pugi::node_element; e = e.parent()) {
    std::string part = e.name();
    path = path.empty() ? part : part + "/" + path;
  }
  return path;
}

std::string Shown(std::string_view text) {
  constexpr size_t kMax = 80;
  // Texts longer than 80 bytes are cut to 80 and marked with dots in messages.
  if (text.size() <= kMax) return std::string(text);
  return std::string(text.substr(0, kMax)) + "...";
}

class Reader {
 public:
  void Object(const pugi::xml_node& e, TPersistent& o) {
    const ObjectKind kind = o.Kind();
    if (kind == ObjectKind::Collection) {
      auto& coll = static_cast<TCollection&>(o);
      // Existing items are cleared, and one new item is read from each element child in order;
      // other nodes such as comments are skipped.
      coll.Clear();
      for (pugi::xml_node c = e.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element) Object(c, coll.AddItem());
    }
    const PropertyTable& props = o.Properties();
    if (!props.empty()) Properties(e, o, props);
    // A string list's lines are read after its properties, the order the writer puts them in.
    if (kind == ObjectKind::StringList) StringList(e, static_cast<TStringList&>(o));
  }

 private:
  void Properties(const pugi::xml_node& e, TPersistent& o, const PropertyTable& props) {
    // The first child matching each property, found in one pass over the children. Documents list
    // the children in table order, so the search starts after the previous match.
    constexpr size_t kMaxProps = 64;
    // found is a fixed array, so a larger table is refused as a programming error before anything
    // is read.
    if (props.size() > kMaxProps) throw std::logic_error("property table too large");
    std::array<pugi::xml_node, kMaxProps> found{};
    const size_t count = props.size();
    size_t hint = 0;
    for (pugi::xml_node c = e.first_child(); c; c = c.next_sibling()) {
      if (c.type() != pugi::node_element) continue;
      const char* name = c.name();
      for (size_t k = 0; k < count; ++k) {
        // The search wraps round from hint: with properties A, B, C and children B then A, B
        // matches at index 1, and A matches at index 0 after C is tried.
        const size_t idx = hint + k < count ? hint + k : hint + k - count;
        if (SameNameIgnoringCase(name, props[idx].name)) {
          // Only the first element for a property is kept; a later duplicate still moves the hint.
          if (!found[idx]) found[idx] = c;
          hint = idx + 1 < count ? idx + 1 : 0;
          break;
        }
      }
    }
    // Values are assigned in table order, not document order, and properties without an element
    // keep their values.
    for (size_t i = 0; i < count; ++i)
      if (found[i]) Assign(found[i], o, props[i]);
  }

  void Assign(const pugi::xml_node& c, TPersistent& o, const PropInfo& p) {
    const std::string_view text = TextOf(c);
    switch (p.kind) {
      case PropKind::Integer: {
        int32_t v = 0;
        // After trimming, the text must match ParseInt32 exactly, and a bad integer ends the whole
        // read with XmlError.
        if (!ParseInt32(text, v))
          throw XmlError("Element " + PathOf(c) + ": \"" + Shown(text) + "\" is not a valid integer");
        p.setInt(o, v);
        break;
      }
      case PropKind::Boolean:
      case PropKind::Enumeration: {
        for (size_t i = 0; i < p.enumNames.size(); ++i) {
          // Names match without ASCII case, and the index of the match becomes the stored value.
          if (SameTextIgnoringCase(text, p.enumNames[i])) {
            p.setInt(o, static_cast<int32_t>(i));
            return;
          }
        }
        // The property keeps its old value and reading goes on.
        Diagnose("Element " + PathOf(c) + ": \"" + Shown(text) + "\" is not a known value; it is ignored");
        break;
      }
      case PropKind::Float32:
      case PropKind::Float64: {
        double v = 0;
        if (!ParseFloat(text, v))
          throw XmlError("Element " + PathOf(c) + ": \"" + Shown(text) + "\" is not a valid number");
        p.setFloat(o, v);
        break;
      }
      case PropKind::Text:
        // The text is stored as TextOf gives it, without the leading and trailing bytes up to 32.
        p.setText(o, std::string(text));
        break;
      case PropKind::Object: {
        TPersistent* child = p.getMutableObject(o);
        if (!child) break;  // nothing to read into, as for a list that does not exist
        const std::string_view cls = child->ClassName();
        // The text must be exactly the class name in parentheses, case-sensitive unlike element
        // names; for a class TFoo that is 6 bytes. The length test runs first, so front and back
        // are never read on an empty text.
        if (text.size() != cls.size() + 2 || text.front() != '(' || text.back() != ')' ||
            text.substr(1, cls.size()) != cls) {
          Diagnose("Element " + PathOf(c) + ": \"" + Shown(text) + "\" does not name the class " +
                   std::string(cls) + "; the element is skipped");
          break;
        }
        Object(c, *child);
        break;
      }
    }
  }

  void StringList(const pugi::xml_node& e, TStringList& list) {
    for (pugi::xml_node c = e.first_child(); c; c = c.next_sibling()) {
      if (c.type() != pugi::node_element) continue;
      if (!SameNameIgnoringCase(c.name(), "DefinedProperties")) continue;
      // block_ is reused to hold the decoded bytes, and only the first DefinedProperties child is
      // read.
      if (!platform::Base64Decode(c.text().get(), block_))
        throw XmlError("Element " + PathOf(c) + ": the text is not valid Base64");
      try {
        list.SetLines(DecodeStringListBlock(block_));
      } catch (const XmlError& err) {
        // Decoder errors are thrown again with the element path in front.
        throw XmlError("Element " + PathOf(c) + ": " + err.what());
      }
      return;
    }
  }

  std::string block_;
};

}  // namespace

void ReadDocument(std::string_view xml, TPersistent& obj, const std::function<void()>& beforeRead) {
  // The parser stops at a NUL byte and would take "<a/>" NUL "anything" for the document "<a/>": the
  // whole text is the document, and a NUL is never part of one.
  if (const size_t nul = xml.find('\0'); nul != std::string_view::npos)
    throw XmlError("The document is not well-formed XML: it holds a NUL byte at byte " + std::to_string(nul));
  pugi::xml_document doc;
  // Element texts are kept inside the element nodes: half the nodes, half the memory.
  const unsigned options = pugi::parse_default | pugi::parse_embed_pcdata;
  const pugi::xml_parse_result res = doc.load_buffer(xml.data(), xml.size(), options, pugi::encoding_utf8);
  if (!res)
    throw XmlError(std::string("The document is not well-formed XML: ") + res.description() + " at byte " +
                   std::to_string(res.offset));
  const pugi::xml_node root = doc.document_element();
  if (!root) throw XmlError("The document has no root element");
  // beforeRead and the reading run only after the text parses and has a root, so a malformed
  // document leaves obj untouched; an error during reading can still leave it partly assigned.
  if (beforeRead) beforeRead();
  Reader().Object(root, obj);
}

}  // namespace ward::model

#include "platform/CodePage.h"

#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <mutex>
#include <stdexcept>

#include "platform/Settings.h"

namespace ward::platform {
namespace {

std::mutex gMutex;
std::string gOverride;

class Iconv {
 public:
  Iconv(const std::string& to, const std::string& from) : cd_(iconv_open(to.c_str(), from.c_str())) {
    if (cd_ == reinterpret_cast<iconv_t>(-1))
      throw std::runtime_error("code page conversion " + from + " -> " + to + " is not available");
  }
  ~Iconv() { iconv_close(cd_); }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;

  // Converts one character at a time so that an unconvertible one can be replaced and skipped.
  // Returns false when the input at *in cannot be converted; *in then still points at it.
  bool Convert(const char*& in, size_t& inLeft, std::string& out) {
    char buf[256];
    while (inLeft > 0) {
      char* src = const_cast<char*>(in);
      char* dst = buf;
      size_t dstLeft = sizeof buf;
      const size_t r = iconv(cd_, &src, &inLeft, &dst, &dstLeft);
      out.append(buf, static_cast<size_t>(dst - buf));
      in = src;
      if (r == static_cast<size_t>(-1)) {
        if (errno == E2BIG) continue;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        return false;
      }
    }
    return true;
  }

 private:
  iconv_t cd_;
};

// Length of the UTF-8 sequence starting with lead byte b (1 for invalid lead bytes).
size_t Utf8SeqLen(unsigned char b) {
  if (b >= 0xF0 && b <= 0xF4) return 4;
  if (b >= 0xE0) return b <= 0xEF ? 3 : 1;
  if (b >= 0xC2) return 2;
  return 1;
}

}  // namespace

std::string AnsiCodePage() {
  {
    std::lock_guard lock(gMutex);
    if (!gOverride.empty()) return gOverride;
  }
  return Setting("CODEPAGE", "WINDOWS-1252");
}

void SetAnsiCodePage(const std::string& iconvName) {
  std::lock_guard lock(gMutex);
  gOverride = iconvName;
}

namespace {

// The code page's iconv name reduced to letters and digits, upper case ("windows-1252" -> "WINDOWS1252").
std::string CanonicalName(const std::string& name) {
  std::string out;
  for (unsigned char c : name)
    if (std::isalnum(c)) out += static_cast<char>(std::toupper(c));
  return out;
}

// Windows-1252 leaves the bytes 0x81, 0x8D, 0x8F, 0x90 and 0x9D undefined, and iconv refuses them. The
// Windows conversion maps each to the C1 control of the same value and back, so every byte survives a
// round trip; stored files written on Windows may hold them.
bool IsWindows1252(const std::string& codePage) {
  const std::string n = CanonicalName(codePage);
  return n == "WINDOWS1252" || n == "CP1252" || n == "MSANSI";
}

bool IsUndefinedIn1252(unsigned value) {
  return value == 0x81 || value == 0x8D || value == 0x8F || value == 0x90 || value == 0x9D;
}

// The code point of the valid UTF-8 sequence at s (len bytes, from Utf8SeqLen), or -1 when the
// sequence is broken.
long DecodeUtf8(const unsigned char* s, size_t len, size_t avail) {
  if (len < 2 || len > avail) return -1;
  unsigned long cp = s[0] & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
  for (size_t k = 1; k < len; ++k) {
    if ((s[k] & 0xC0) != 0x80) return -1;
    cp = (cp << 6) | (s[k] & 0x3F);
  }
  // Overlong forms, surrogates and values beyond U+10FFFF are not characters.
  if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
      (cp >= 0xD800 && cp <= 0xDFFF))
    return -1;
  return static_cast<long>(cp);
}

enum class Unmappable { DefaultChar, CharRef };

AnsiString Utf8ToAnsiWith(std::string_view utf8, Unmappable policy) {
  AnsiString result;
  result.bytes.reserve(utf8.size());
  // Fast path: ASCII is the same in every code page we support.
  bool ascii = true;
  for (unsigned char c : utf8)
    if (c >= 0x80) {
      ascii = false;
      break;
    }
  if (ascii) {
    result.bytes.assign(utf8);
    return result;
  }
  const std::string codePage = AnsiCodePage();
  const bool cp1252 = IsWindows1252(codePage);
  Iconv cv(codePage, "UTF-8");
  const char* in = utf8.data();
  size_t left = utf8.size();
  while (!cv.Convert(in, left, result.bytes)) {
    const auto* s = reinterpret_cast<const unsigned char*>(in);
    const size_t len = Utf8SeqLen(*s);
    const long cp = DecodeUtf8(s, len, left);
    if (cp >= 0 && cp1252 && IsUndefinedIn1252(static_cast<unsigned>(cp))) {
      result.bytes.push_back(static_cast<char>(cp));
    } else if (cp >= 0 && policy == Unmappable::CharRef) {
      result.bytes += "&#" + std::to_string(cp) + ';';
    } else {
      result.bytes.push_back('?');
    }
    // A broken sequence is replaced up to its last continuation byte only: the byte after it (a "<" of
    // the document, say) is a character of its own.
    size_t skip = cp >= 0 ? len : 1;
    while (cp < 0 && skip < std::min(left, len) && (s[skip] & 0xC0) == 0x80) ++skip;
    in += skip;
    left -= skip;
  }
  return result;
}

}  // namespace

AnsiString Utf8ToAnsi(std::string_view utf8) {
  return Utf8ToAnsiWith(utf8, Unmappable::DefaultChar);
}

AnsiString Utf8ToAnsiXml(std::string_view utf8) {
  return Utf8ToAnsiWith(utf8, Unmappable::CharRef);
}

std::string AnsiToUtf8(std::string_view ansiBytes) {
  std::string out;
  out.reserve(ansiBytes.size() + ansiBytes.size() / 4);
  bool ascii = true;
  for (unsigned char c : ansiBytes)
    if (c >= 0x80) {
      ascii = false;
      break;
    }
  if (ascii) {
    out.assign(ansiBytes);
    return out;
  }
  const std::string codePage = AnsiCodePage();
  const bool cp1252 = IsWindows1252(codePage);
  Iconv cv("UTF-8", codePage);
  const char* in = ansiBytes.data();
  size_t left = ansiBytes.size();
  while (!cv.Convert(in, left, out)) {
    const auto b = static_cast<unsigned char>(*in);
    if (cp1252 && IsUndefinedIn1252(b)) {
      out += static_cast<char>(0xC2);
      out += static_cast<char>(b);
    } else {
      out += "\xEF\xBF\xBD";
    }
    ++in;
    --left;
  }
  return out;
}

}  // namespace ward::platform

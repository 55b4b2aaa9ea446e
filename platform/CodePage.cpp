#include "platform/CodePage.h"

#include <iconv.h>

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

AnsiString Utf8ToAnsi(std::string_view utf8) {
  AnsiString result;
  result.bytes.reserve(utf8.size());
  // Fast path: ASCII is the same in every code page we support.
  bool ascii = true;
  for (unsigned char c : utf8)
    if (c >= 0x80) { ascii = false; break; }
  if (ascii) {
    result.bytes.assign(utf8);
    return result;
  }
  Iconv cv(AnsiCodePage(), "UTF-8");
  const char* in = utf8.data();
  size_t left = utf8.size();
  while (!cv.Convert(in, left, result.bytes)) {
    result.bytes.push_back('?');
    const size_t skip = std::min(left, Utf8SeqLen(static_cast<unsigned char>(*in)));
    in += skip;
    left -= skip;
  }
  return result;
}

std::string AnsiToUtf8(std::string_view ansiBytes) {
  std::string out;
  out.reserve(ansiBytes.size() + ansiBytes.size() / 4);
  bool ascii = true;
  for (unsigned char c : ansiBytes)
    if (c >= 0x80) { ascii = false; break; }
  if (ascii) {
    out.assign(ansiBytes);
    return out;
  }
  Iconv cv("UTF-8", AnsiCodePage());
  const char* in = ansiBytes.data();
  size_t left = ansiBytes.size();
  while (!cv.Convert(in, left, out)) {
    out += "\xEF\xBF\xBD";
    ++in;
    --left;
  }
  return out;
}

}  // namespace ward::platform

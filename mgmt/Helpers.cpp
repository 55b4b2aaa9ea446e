/*
 * Small text utilities: an MD5 digest of text, splitting at a character, checking and reading
 * unsigned numbers in decimal or "$"-prefixed hexadecimal, and splitting host:port server text.
 * UnsignedNumberValue does no checking of its own, so SplitServerText calls IsUnsignedNumber first
 * and reads the port only when the text passes.
 */
#include "mgmt/Helpers.h"

#include "platform/CodePage.h"
#include "platform/Digest.h"

namespace ward::mgmt {
namespace {

size_t SkipBlanks(const std::string& t) {
  size_t i = 0;
  while (i < t.size() && (t[i] == ' ' || t[i] == '\t')) ++i;
  return i;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string MD5Hex(const std::string& text) {
  // The UTF-8 text is converted to the ANSI code page first, so the digest covers those bytes and
  // not the UTF-8 ones.
  return platform::Md5HexOfBytes(platform::Utf8ToAnsi(text).bytes);
}

std::string SplitAtChar(std::string& text, char ch) {
  const auto pos = text.find(ch);
  if (pos == std::string::npos) {
    // The text is moved out and then cleared explicitly, because a moved-from string is left in an
    // unspecified state.
    std::string all = std::move(text);
    text.clear();
    return all;
  }
  std::string head = text.substr(0, pos);
  text.erase(0, pos + 1);
  return head;
}

bool IsUnsignedNumber(const std::string& text) {
  size_t i = SkipBlanks(text);
  if (i >= text.size()) return false;
  if (text[i] == '$') {
    ++i;
    if (i >= text.size()) return false;
    uint64_t v = 0;
    for (; i < text.size(); ++i) {
      const int d = HexDigit(text[i]);
      if (d < 0) return false;
      v = v * 16 + static_cast<uint64_t>(d);
      // The limit is checked after every digit, so v never overflows, while leading zeros still
      // pass: "$00000000FF" is accepted.
      if (v > 0xFFFFFFFFull) return false;
    }
    return true;
  }
  const size_t start = i;
  uint64_t v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    // Leading zeros count toward the ten-digit limit. Ten digits cannot overflow uint64_t, and
    // "4294967296" passes this check but fails the final comparison.
    if (i - start >= 10) return false;
    v = v * 10 + static_cast<uint64_t>(text[i] - '0');
  }
  return v <= 4294967295ull;
}

uint32_t UnsignedNumberValue(const std::string& text) {
  size_t i = SkipBlanks(text);
  uint64_t v = 0;
  if (i < text.size() && text[i] == '$') {
    // Precondition: only call this on text that IsUnsignedNumber accepts, since no digit is
    // validated here.
    for (++i; i < text.size(); ++i) v = v * 16 + static_cast<uint64_t>(HexDigit(text[i]));
  } else {
    for (; i < text.size(); ++i) v = v * 10 + static_cast<uint64_t>(text[i] - '0');
  }
  return static_cast<uint32_t>(v);
}

HostPort SplitServerText(std::string serverText) {
  HostPort hp;
  hp.host = SplitAtChar(serverText, ':');
  // Only the first colon splits: "a:b:1" gives host "a" and rest "b:1", which is rejected, so the
  // port stays 44380; "host" alone leaves an empty rest and the same default.
  if (IsUnsignedNumber(serverText)) hp.port = UnsignedNumberValue(serverText);
  return hp;
}

}  // namespace ward::mgmt

/*
 * Wraps OpenSSL's one-shot EVP_Digest for MD5 and SHA-1 and its random generator, and adds
 * hand-written hexadecimal and Base64 codecs. DigestOf returns raw digest bytes, which Sha1
 * returns unchanged and Md5HexOfBytes passes through Hex. Base64Encode and Base64Decode share the
 * 64-character alphabet kB64. The decoder builds its byte-class table from that alphabet on its
 * first call.
 */
#include "platform/Digest.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <memory>
#include <stdexcept>

namespace ward::platform {
namespace {

// Returns the raw digest bytes, whose length EVP_Digest reports in len (16 for MD5, 20 for SHA-1).
// Any failure throws instead of returning a partial buffer.
std::string DigestOf(const EVP_MD* md, std::string_view bytes) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), out, &len, md, nullptr) != 1)
    throw std::runtime_error("digest failed");
  return std::string(reinterpret_cast<char*>(out), len);
}

// Each byte becomes two digits, high nibble first: with lowercase digits, 0x3A gives "3a".
std::string Hex(std::string_view bytes, const char* digits) {
  std::string s;
  s.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    s.push_back(digits[c >> 4]);
    s.push_back(digits[c & 15]);
  }
  return s;
}

constexpr char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

std::string Md5HexOfBytes(std::string_view bytes) { return HexLower(DigestOf(EVP_md5(), bytes)); }
std::string Sha1(std::string_view bytes) { return DigestOf(EVP_sha1(), bytes); }
std::string HexLower(std::string_view bytes) { return Hex(bytes, "0123456789abcdef"); }
std::string HexUpper(std::string_view bytes) { return Hex(bytes, "0123456789ABCDEF"); }

std::string RandomBytes(size_t count) {
  std::string s(count, '\0');
  // RAND_bytes takes an int length, so count is narrowed to int. A zero count skips the call and
  // returns an empty string.
  if (count > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(s.data()), static_cast<int>(count)) != 1)
    throw std::runtime_error("the random generator failed");
  return s;
}

std::string Base64Encode(std::string_view bytes) {
  std::string out;
  // Reserves four characters for each started group of three bytes: 4 bytes give (4+2)/3*4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  for (; i + 3 <= bytes.size(); i += 3) {
    const unsigned v = (p[i] << 16) | (p[i + 1] << 8) | p[i + 2];
    out.push_back(kB64[v >> 18]);
    out.push_back(kB64[(v >> 12) & 63]);
    out.push_back(kB64[(v >> 6) & 63]);
    out.push_back(kB64[v & 63]);
  }
  // Handles one or two leftover bytes. One byte gives two digits and "==", two bytes give three
  // digits and "=". Example "M" (0x4D): v = 0x4D0000, so the digits are 19 and 16, giving "TQ==".
  if (const size_t rest = bytes.size() - i; rest > 0) {
    unsigned v = p[i] << 16;
    if (rest == 2) v |= p[i + 1] << 8;
    out.push_back(kB64[v >> 18]);
    out.push_back(kB64[(v >> 12) & 63]);
    out.push_back(rest == 2 ? kB64[(v >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

bool Base64Decode(std::string_view text, std::string& out) {
  // Character classes by byte: 0..63 digit values, then white space, padding and anything else.
  enum : unsigned char { kSpace = 64, kPad = 65, kBad = 66 };
  // Built once, on the first call. Every byte that is not in the alphabet, not white space and not
  // '=' maps to kBad.
  static const auto kClass = [] {
    std::array<unsigned char, 256> t{};
    t.fill(kBad);
    for (unsigned char i = 0; i < 64; ++i) t[static_cast<unsigned char>(kB64[i])] = i;
    t[' '] = t['\t'] = t['\r'] = t['\n'] = kSpace;
    t['='] = kPad;
    return t;
  }();
  // Sets an upper bound on the output size: each four characters give at most three bytes, plus
  // three spare for a trailing partial group. The string is cut to w at the end.
  out.resize(text.size() / 4 * 3 + 3);
  char* o = out.data();
  size_t w = 0;
  unsigned acc = 0;
  int bits = 0, quad = 0, pad = 0;
  for (char ch : text) {
    const unsigned char v = kClass[static_cast<unsigned char>(ch)];
    if (v < 64) {
      if (pad > 0) {  // data after padding
        out.clear();
        return false;
      }
      // acc collects 6 bits per digit. Once 8 or more bits are pending, the top 8 are written and
      // the rest stay in acc's low bits. Example "TQ==": T (19) then Q (16) make acc 1232 with 12
      // bits, and 1232 >> 4 writes 0x4D.
      acc = (acc << 6) | v;
      bits += 6;
      if (++quad == 4) quad = 0;
      if (bits >= 8) {
        bits -= 8;
        o[w++] = static_cast<char>((acc >> bits) & 0xFF);
      }
    } else if (v == kSpace) {
      continue;
    } else if (v == kPad) {
      // Padding only in the last two places of a group.
      if (quad < 2) {
        out.clear();
        return false;
      }
      // Counts the pad character and advances the position in the group, so a group ending in "=="
      // still closes at four.
      ++pad;
      if (++quad == 4) quad = 0;
    } else {
      out.clear();
      return false;
    }
  }
  out.resize(w);
  // quad is 0 only when the characters, padding included, fill whole groups of four. The bytes
  // decoded so far stay in out even when false is returned.
  if (quad != 0) return false;  // truncated group
  if (pad > 2) return false;
  return true;
}

}  // namespace ward::platform

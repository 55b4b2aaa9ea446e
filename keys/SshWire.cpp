/*
 * Reads and writes the SSH wire encoding through a cursor over a std::string_view and appends to a
 * growing std::string. Each Reader call either consumes exactly what it returns or fails. String
 * and Mpint also put the position back on failure, so a caller can stop without leaving a
 * half-read field behind. The magnitude helpers measure and compare big-endian numbers regardless
 * of leading zero bytes.
 */
#include "keys/SshWire.h"

namespace ward::keys::wire {

bool Reader::U32(uint32_t& value) {
  std::string_view b;
  if (!Bytes(4, b)) return false;
  const auto* p = reinterpret_cast<const unsigned char*>(b.data());
  // Big-endian: the bytes 00 00 01 02 give 258.
  value = (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
  return true;
}

bool Reader::Bytes(size_t count, std::string_view& out) {
  // Checked against Remaining first, so substr never runs past the buffer and the position stays
  // unchanged on failure.
  if (count > Remaining()) return false;
  out = data_.substr(pos_, count);
  pos_ += count;
  return true;
}

bool Reader::String(std::string_view& out) {
  const size_t start = pos_;
  uint32_t len = 0;
  // U32 may already have consumed four bytes when Bytes fails, so the position is rewound to
  // before the length.
  if (!U32(len) || !Bytes(len, out)) {
    pos_ = start;
    return false;
  }
  return true;
}

bool Reader::Mpint(std::string_view& magnitude) {
  const size_t start = pos_;
  std::string_view s;
  if (!String(s)) return false;
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  bool ok = true;
  if (!s.empty()) {
    if (byte(0) & 0x80) ok = false;  // negative
    // A leading zero is only there to keep the next byte's top bit from reading as a sign.
    else if (byte(0) == 0 && (s.size() == 1 || !(byte(1) & 0x80)))
      ok = false;
  }
  if (!ok) {
    pos_ = start;
    return false;
  }
  // At this point any leading zero is the permitted sign byte, so stripping returns the stored
  // number without it.
  magnitude = StripLeadingZeros(s);
  return true;
}

void PutU32(std::string& out, uint32_t value) {
  out.push_back(static_cast<char>(value >> 24));
  out.push_back(static_cast<char>(value >> 16));
  out.push_back(static_cast<char>(value >> 8));
  out.push_back(static_cast<char>(value));
}

void PutString(std::string& out, std::string_view bytes) {
  PutU32(out, static_cast<uint32_t>(bytes.size()));
  out.append(bytes);
}

void PutMpint(std::string& out, std::string_view magnitude) {
  magnitude = StripLeadingZeros(magnitude);
  // Magnitude 80 01 gets a 00 sign byte, giving length 3 and bytes 00 80 01. Zero is written as
  // length 0 with no bytes.
  const bool sign = !magnitude.empty() && (static_cast<unsigned char>(magnitude[0]) & 0x80);
  PutU32(out, static_cast<uint32_t>(magnitude.size() + (sign ? 1 : 0)));
  if (sign) out.push_back('\0');
  out.append(magnitude);
}

std::string_view StripLeadingZeros(std::string_view magnitude) {
  size_t i = 0;
  while (i < magnitude.size() && magnitude[i] == '\0') ++i;
  return magnitude.substr(i);
}

size_t BitLength(std::string_view magnitude) {
  magnitude = StripLeadingZeros(magnitude);
  if (magnitude.empty()) return 0;
  unsigned top = static_cast<unsigned char>(magnitude[0]);
  // For magnitude 01 00, the one full byte after the top gives 8 bits and the top byte 01 adds 1,
  // so the result is 9.
  size_t bits = (magnitude.size() - 1) * 8;
  while (top != 0) {
    ++bits;
    top >>= 1;
  }
  return bits;
}

int CompareMagnitudes(std::string_view a, std::string_view b) {
  a = StripLeadingZeros(a);
  b = StripLeadingZeros(b);
  // Once leading zeros are gone, the longer magnitude is the larger one; equal lengths fall back
  // to a bytewise comparison.
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  const int c = a.compare(b);  // char_traits<char>::compare compares as unsigned char
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace ward::keys::wire

#pragma once
// SSH wire encoding (RFC 4251): uint32 big-endian, string = uint32 length + bytes, mpint = two's
// complement big-endian string. Readers never read past their buffer and report failure instead.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ward::keys::wire {

class Reader {
 public:
  explicit Reader(std::string_view data) : data_(data) {}

  bool U32(uint32_t& value);
  bool Bytes(size_t count, std::string_view& out);
  bool String(std::string_view& out);
  // A non-negative, minimally encoded mpint; out is its big-endian magnitude without the sign byte
  // (empty for zero). Negative numbers and redundant leading bytes are refused.
  bool Mpint(std::string_view& magnitude);

  size_t Remaining() const { return data_.size() - pos_; }
  bool AtEnd() const { return pos_ == data_.size(); }
  std::string_view Rest() const { return data_.substr(pos_); }

 private:
  std::string_view data_;
  size_t pos_ = 0;
};

void PutU32(std::string& out, uint32_t value);
void PutString(std::string& out, std::string_view bytes);
// Writes a non-negative number given as big-endian magnitude (leading zero bytes are dropped, a sign
// byte is added when the top bit is set).
void PutMpint(std::string& out, std::string_view magnitude);

// Magnitude helpers (big-endian, leading zero bytes allowed).
std::string_view StripLeadingZeros(std::string_view magnitude);
size_t BitLength(std::string_view magnitude);
int CompareMagnitudes(std::string_view a, std::string_view b);

}  // namespace ward::keys::wire

// Feeds arbitrary bytes to the message decoder as a call and as an answer. A decoded message must
// encode and decode again to the same value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "mgmt/Encoding.h"

using namespace ward::mgmt;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view msg(reinterpret_cast<const char*>(data), size);
  DecodeLimits limits;
  limits.maxPlainBytes = 4u << 20;  // keeps each run fast; the checks are the same at any size
  try {
    const auto c = DecodeCall(msg, limits);
    if (DecodeCall(EncodeCall(c.call, c.envelope), limits).call != c.call) std::abort();
  } catch (const DecodeError&) {
  }
  try {
    const auto a = DecodeAnswer(msg, limits);
    if (DecodeAnswer(EncodeAnswer(a.answer, a.envelope), limits).answer != a.answer) std::abort();
  } catch (const DecodeError&) {
  }
  return 0;
}

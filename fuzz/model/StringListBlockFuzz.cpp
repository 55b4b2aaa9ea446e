// The string-list block decoder: any input decodes or raises XmlError; what decodes encodes back to a
// block that decodes to the same lines.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "model/Persistent.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    const auto lines =
        ward::model::DecodeStringListBlock(std::string_view(reinterpret_cast<const char*>(data), size));
    if (ward::model::DecodeStringListBlock(ward::model::EncodeStringListBlock(lines)) != lines) __builtin_trap();
  } catch (const ward::model::XmlError&) {
  }
  return 0;
}

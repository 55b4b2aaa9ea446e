// Any bytes pasted as a public key: the reader must answer, never crash, and what it accepts must
// survive being written and read again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "keys/PublicKey.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto key = ward::keys::ParsePublicKey(text);
  if (!key) return 0;
  if (ward::keys::Sha1Fingerprint(*key).size() != 20 || ward::keys::PublicKeyBits(*key) == 0) std::abort();
  for (const auto& written : {ward::keys::FormatRfc4716PublicKey(*key),
                              ward::keys::FormatOpenSshPublicKey({key->algorithm, key->blob, {}})}) {
    const auto again = ward::keys::ParsePublicKey(written);
    if (!again || again->blob != key->blob) std::abort();
  }
  return 0;
}

// Any bytes offered as a private key file, with and without a passphrase: a KeyError or a key whose
// halves fit together, nothing else.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "keys/SshKey.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ward::keys;
  const std::string_view file(reinterpret_cast<const char*>(data), size);
  for (const char* pass : {"", "pass"}) {
    try {
      const SshKey key = SshKey::LoadPrivateKey(file, ward::platform::AnsiString{pass});
      if (!key.HasPrivateKey() || key.Fingerprint().size() != 20) std::abort();
      // A key that loaded can be written unencrypted and read back to the same key.
      const SshKey again = SshKey::LoadPrivateKey(key.SavePrivateKey(KeyFormat::PuTTY, {}), {});
      if (again.Fingerprint() != key.Fingerprint()) std::abort();
    } catch (const KeyError&) {
    }
  }
  return 0;
}

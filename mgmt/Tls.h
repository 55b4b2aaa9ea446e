#pragma once
// TLS 1.3 with an external pre-shared key, shared by the client module and the endpoint: no
// certificates, cipher suite TLS_AES_128_GCM_SHA256 only, TLS compression and session tickets off.
// Both ends derive the key from the secure key text with HKDF-SHA256, so a peer holding another secure
// key fails the handshake.
#include <openssl/ssl.h>

#include <array>
#include <cstdint>
#include <string>

namespace ward::mgmt {

using Psk = std::array<unsigned char, 32>;

// HKDF-SHA256 of the secure key (its UTF-8 bytes); salt and info are fixed, see docs/protocol.md.
Psk DerivePsk(const std::string& secureKey);

// The PSK identity both ends use.
inline constexpr char kPskIdentity[] = "wardmere-sshdmgr";

// Sets up ctx for the client or the server side. ctx keeps a pointer to psk, which must outlive every
// connection made with ctx. Returns false when OpenSSL refuses a setting.
bool SetupClientContext(SSL_CTX& ctx, const Psk* psk);
bool SetupServerContext(SSL_CTX& ctx, const Psk* psk);

// The secure key program setting: SECURE_KEY (env WARDMERE_SECURE_KEY), default "kettlewhisper".
std::string SecureKeySetting();

}  // namespace ward::mgmt

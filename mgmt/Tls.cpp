#include "mgmt/Tls.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>

#include <cstring>
#include <memory>
#include <stdexcept>

#include "platform/Settings.h"

namespace ward::mgmt {
namespace {

// Fixed HKDF inputs; changing either breaks every peer.
constexpr char kSalt[] = "wardmere management transport";
constexpr char kInfo[] = "sshdmgr tls13 external psk";
// TLS_AES_128_GCM_SHA256 on the wire.
constexpr unsigned char kCipherId[2] = {0x13, 0x01};

int PskIndex() {
  static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return index;
}

const Psk* PskOf(SSL* ssl) {
  return static_cast<const Psk*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), PskIndex()));
}

// A resumable-looking session that carries the external PSK, as TLS 1.3 in OpenSSL wants it.
SSL_SESSION* PskSession(SSL* ssl, const Psk& psk) {
  const SSL_CIPHER* cipher = SSL_CIPHER_find(ssl, kCipherId);
  if (!cipher) return nullptr;
  SSL_SESSION* s = SSL_SESSION_new();
  if (!s) return nullptr;
  if (!SSL_SESSION_set1_master_key(s, psk.data(), psk.size()) || !SSL_SESSION_set_cipher(s, cipher) ||
      !SSL_SESSION_set_protocol_version(s, TLS1_3_VERSION)) {
    SSL_SESSION_free(s);
    return nullptr;
  }
  return s;
}

int ClientPsk(SSL* ssl, const EVP_MD* md, const unsigned char** id, size_t* idlen, SSL_SESSION** sess) {
  const Psk* psk = PskOf(ssl);
  // After a HelloRetryRequest OpenSSL asks again with the hash it settled on; ours is SHA-256 only.
  if (!psk || (md && EVP_MD_get_type(md) != NID_sha256)) return 0;
  SSL_SESSION* s = PskSession(ssl, *psk);
  if (!s) return 0;
  *sess = s;
  *id = reinterpret_cast<const unsigned char*>(kPskIdentity);
  *idlen = std::strlen(kPskIdentity);
  return 1;
}

int ServerPsk(SSL* ssl, const unsigned char* identity, size_t len, SSL_SESSION** sess) {
  *sess = nullptr;
  const Psk* psk = PskOf(ssl);
  // An unknown identity gets no PSK; with no certificate to fall back on, the handshake then fails.
  if (!psk || len != std::strlen(kPskIdentity) || std::memcmp(identity, kPskIdentity, len) != 0) return 1;
  *sess = PskSession(ssl, *psk);
  return *sess ? 1 : 0;
}

// The client accepts no certificate: only the PSK may authenticate the server, so a server that does
// not know the key cannot get through by presenting a certificate instead.
int RefuseCertificate(int, X509_STORE_CTX*) { return 0; }

bool CommonSetup(SSL_CTX& ctx, const Psk* psk) {
  if (!psk) return false;
  return SSL_CTX_set_ex_data(&ctx, PskIndex(), const_cast<Psk*>(psk)) == 1 &&
         SSL_CTX_set_min_proto_version(&ctx, TLS1_3_VERSION) == 1 &&
         SSL_CTX_set_max_proto_version(&ctx, TLS1_3_VERSION) == 1 &&
         SSL_CTX_set_ciphersuites(&ctx, "TLS_AES_128_GCM_SHA256") == 1 &&
         (SSL_CTX_set_options(&ctx, SSL_OP_NO_COMPRESSION | SSL_OP_NO_TICKET), true);
}

}  // namespace

Psk DerivePsk(const std::string& secureKey) {
  using KdfPtr = std::unique_ptr<EVP_KDF, decltype(&EVP_KDF_free)>;
  using CtxPtr = std::unique_ptr<EVP_KDF_CTX, decltype(&EVP_KDF_CTX_free)>;
  KdfPtr kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr), &EVP_KDF_free);
  if (!kdf) throw std::runtime_error("HKDF is not available");
  CtxPtr ctx(EVP_KDF_CTX_new(kdf.get()), &EVP_KDF_CTX_free);
  if (!ctx) throw std::runtime_error("HKDF is not available");
  char digest[] = "SHA256";
  // An empty key still derives a key; OpenSSL wants a non-null pointer.
  std::string ikm = secureKey;
  std::string salt = kSalt, info = kInfo;
  const OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, ikm.data(), ikm.size()),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, salt.data(), salt.size()),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, info.data(), info.size()),
      OSSL_PARAM_construct_end()};
  Psk out{};
  if (EVP_KDF_derive(ctx.get(), out.data(), out.size(), params) != 1)
    throw std::runtime_error("HKDF derivation failed");
  return out;
}

bool SetupClientContext(SSL_CTX& ctx, const Psk* psk) {
  if (!CommonSetup(ctx, psk)) return false;
  SSL_CTX_set_verify(&ctx, SSL_VERIFY_PEER, RefuseCertificate);
  SSL_CTX_set_psk_use_session_callback(&ctx, ClientPsk);
  return true;
}

bool SetupServerContext(SSL_CTX& ctx, const Psk* psk) {
  if (!CommonSetup(ctx, psk)) return false;
  SSL_CTX_set_verify(&ctx, SSL_VERIFY_NONE, nullptr);
  SSL_CTX_set_psk_find_session_callback(&ctx, ServerPsk);
  return SSL_CTX_set_num_tickets(&ctx, 0) == 1;
}

std::string SecureKeySetting() { return platform::Setting("SECURE_KEY", "kettlewhisper"); }

}  // namespace ward::mgmt

#include "keys/SshKey.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/decoder.h>
#include <openssl/encoder.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "keys/Ossl.h"
#include "keys/SshWire.h"
#include "keys/TextForms.h"
#include "platform/Digest.h"

namespace ward::keys {

struct SshKey::RsaPrivate {
  // p > q, dmp1 = d mod (p-1), dmq1 = d mod (q-1), iqmp = q^-1 mod p.
  ossl::Bn n, e, d, p, q, dmp1, dmq1, iqmp;
};

namespace {

using Code = KeyError::Code;
using RsaPrivate = SshKey::RsaPrivate;

constexpr std::string_view kPpkAlgorithmLine = "PuTTY-User-Key-File-2";
constexpr std::string_view kPpkMacKeyPrefix = "putty-private-key-file-mac-key";
constexpr std::string_view kIetfBegin = "---- BEGIN SSH2 ENCRYPTED PRIVATE KEY ----";
constexpr std::string_view kIetfEnd = "---- END SSH2 ENCRYPTED PRIVATE KEY ----";
constexpr uint32_t kIetfMagic = 0x3f6ff9eb;
constexpr std::string_view kIetfRsaType = "if-modn{sign{rsa-pkcs1-sha1},encrypt{rsa-pkcs1v2-oaep}}";
constexpr std::string_view kPemBegin = "-----BEGIN RSA PRIVATE KEY-----";
constexpr size_t kMaxKeyBits = 16384;
constexpr size_t kMaxFile = 256 * 1024;

[[noreturn]] void Fail(Code code, const std::string& message) {
  throw KeyError(code, message);
}
[[noreturn]] void Malformed(const std::string& what) {
  Fail(Code::Malformed, "The private key file is malformed: " + what + ".");
}
[[noreturn]] void WrongPassphrase() {
  Fail(Code::WrongPassphrase, "The passphrase does not open the private key file.");
}
[[noreturn]] void PassphraseNeeded() {
  Fail(Code::PassphraseNeeded, "The private key file is encrypted and needs a passphrase.");
}
[[noreturn]] void OpensslFailed(const char* what) {
  Fail(Code::Failed, std::string("OpenSSL failed: ") + what + ".");
}

// Key material and decrypted key bytes are wiped when they go out of scope.
class Secret {
 public:
  Secret() = default;
  explicit Secret(std::string s) : s_(std::move(s)) {}
  Secret(Secret&& other) noexcept : s_(other.s_) { other.Wipe(); }
  Secret(const Secret&) = delete;
  Secret& operator=(const Secret&) = delete;
  Secret& operator=(Secret&&) = delete;
  void Wipe() {
    OPENSSL_cleanse(s_.data(), s_.size());
    s_.clear();
  }
  ~Secret() { Wipe(); }
  std::string& str() { return s_; }
  const std::string& str() const { return s_; }

 private:
  std::string s_;
};

const unsigned char* U(const std::string& s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}
const unsigned char* U(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

// Symmetric cipher without padding; the input is a whole number of blocks.
void CipherNoPadding(const EVP_CIPHER* cipher, const std::string& key, const std::string& iv, bool encrypt,
                     std::string_view in, std::string& out) {
  ossl::CipherCtx ctx(EVP_CIPHER_CTX_new());
  out.assign(in.size() + static_cast<size_t>(EVP_CIPHER_get_block_size(cipher)), '\0');
  int len1 = 0, len2 = 0;
  if (!ctx || !EVP_CipherInit_ex2(ctx.get(), cipher, U(key), U(iv), encrypt ? 1 : 0, nullptr) ||
      !EVP_CIPHER_CTX_set_padding(ctx.get(), 0) ||
      !EVP_CipherUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &len1, U(in),
                        static_cast<int>(in.size())) ||
      !EVP_CipherFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + len1, &len2))
    OpensslFailed("cipher");
  out.resize(static_cast<size_t>(len1 + len2));
}

std::string HmacSha1(const std::string& key, std::string_view data) {
  unsigned char mac[EVP_MAX_MD_SIZE];
  size_t len = 0;
  if (!EVP_Q_mac(nullptr, "HMAC", nullptr, "SHA1", nullptr, key.data(), key.size(), U(data), data.size(), mac,
                 sizeof mac, &len))
    OpensslFailed("HMAC-SHA1");
  return std::string(reinterpret_cast<char*>(mac), len);
}

std::string Md5(std::string_view data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (!EVP_Digest(data.data(), data.size(), out, &len, EVP_md5(), nullptr)) OpensslFailed("MD5");
  return std::string(reinterpret_cast<char*>(out), len);
}

bool ConstantTimeEquals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// Checks that n, e, d, p, q form one RSA key and fills in the CRT numbers with p > q. Null when they
// do not; no primality tests, which a hostile file could make expensive.
std::shared_ptr<const RsaPrivate> MakeRsaPrivate(ossl::Bn n, ossl::Bn e, ossl::Bn d, ossl::Bn p, ossl::Bn q) {
  if (!n || !e || !d || !p || !q) return nullptr;
  const int bits = BN_num_bits(n.get());
  if (bits < 512 || static_cast<size_t>(bits) > kMaxKeyBits || BN_num_bits(e.get()) > bits ||
      BN_num_bits(d.get()) > bits)
    return nullptr;
  if (BN_cmp(p.get(), q.get()) < 0) std::swap(p, q);
  if (BN_is_zero(q.get()) || BN_is_one(q.get()) || BN_cmp(p.get(), q.get()) == 0 || BN_is_zero(d.get()))
    return nullptr;
  for (BIGNUM* secret : {d.get(), p.get(), q.get()}) BN_set_flags(secret, BN_FLG_CONSTTIME);

  ossl::BnCtx ctx(BN_CTX_new());
  ossl::Bn product(BN_new()), p1(BN_dup(p.get())), q1(BN_dup(q.get())), check(BN_new());
  auto r = std::make_shared<RsaPrivate>();
  r->dmp1.reset(BN_new());
  r->dmq1.reset(BN_new());
  if (!ctx || !product || !p1 || !q1 || !check || !r->dmp1 || !r->dmq1) OpensslFailed("allocation");
  if (!BN_mul(product.get(), p.get(), q.get(), ctx.get()) || BN_cmp(product.get(), n.get()) != 0)
    return nullptr;
  if (!BN_sub_word(p1.get(), 1) || !BN_sub_word(q1.get(), 1)) return nullptr;
  // d e = 1 modulo p-1 and modulo q-1.
  for (const BIGNUM* m : {p1.get(), q1.get()})
    if (!BN_mod_mul(check.get(), d.get(), e.get(), m, ctx.get()) || !BN_is_one(check.get())) return nullptr;
  if (!BN_mod(r->dmp1.get(), d.get(), p1.get(), ctx.get()) ||
      !BN_mod(r->dmq1.get(), d.get(), q1.get(), ctx.get()))
    return nullptr;
  r->iqmp.reset(BN_mod_inverse(nullptr, q.get(), p.get(), ctx.get()));
  if (!r->iqmp) return nullptr;
  ERR_clear_error();
  r->n = std::move(n);
  r->e = std::move(e);
  r->d = std::move(d);
  r->p = std::move(p);
  r->q = std::move(q);
  return r;
}

PublicKey RsaPublic(const RsaPrivate& r, std::string comment) {
  return PublicKey{"ssh-rsa", RsaPublicBlob(ossl::BnToBytes(r.e.get()), ossl::BnToBytes(r.n.get())),
                   std::move(comment)};
}

ossl::Bn GetBn(const EVP_PKEY* pkey, const char* name) {
  BIGNUM* bn = nullptr;
  if (!EVP_PKEY_get_bn_param(pkey, name, &bn)) return nullptr;
  return ossl::Bn(bn);
}

std::shared_ptr<const RsaPrivate> FromEvp(const EVP_PKEY* pkey) {
  return MakeRsaPrivate(GetBn(pkey, OSSL_PKEY_PARAM_RSA_N), GetBn(pkey, OSSL_PKEY_PARAM_RSA_E),
                        GetBn(pkey, OSSL_PKEY_PARAM_RSA_D), GetBn(pkey, OSSL_PKEY_PARAM_RSA_FACTOR1),
                        GetBn(pkey, OSSL_PKEY_PARAM_RSA_FACTOR2));
}

ossl::Pkey ToEvp(const RsaPrivate& r) {
  ossl::ParamBld bld(OSSL_PARAM_BLD_new());
  if (!bld || !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_N, r.n.get()) ||
      !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_E, r.e.get()) ||
      !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_D, r.d.get()) ||
      !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_FACTOR1, r.p.get()) ||
      !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_FACTOR2, r.q.get()) ||
      !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_EXPONENT1, r.dmp1.get()) ||
      !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_EXPONENT2, r.dmq1.get()) ||
      !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_COEFFICIENT1, r.iqmp.get()))
    OpensslFailed("key parameters");
  ossl::Params params(OSSL_PARAM_BLD_to_param(bld.get()));
  ossl::PkeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
  EVP_PKEY* raw = nullptr;
  if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
      EVP_PKEY_fromdata(ctx.get(), &raw, EVP_PKEY_KEYPAIR, params.get()) != 1)
    OpensslFailed("key from parameters");
  return ossl::Pkey(raw);
}

// ---- OpenSSH PEM ("RSA PRIVATE KEY", PKCS #1) ----

std::string SavePem(const RsaPrivate& r, const std::string& passphrase) {
  ossl::ErrorQueueGuard clearErrors;
  const ossl::Pkey pkey = ToEvp(r);
  using EncoderCtx = std::unique_ptr<OSSL_ENCODER_CTX, ossl::Deleter<OSSL_ENCODER_CTX_free>>;
  EncoderCtx ctx(OSSL_ENCODER_CTX_new_for_pkey(pkey.get(), OSSL_KEYMGMT_SELECT_KEYPAIR, "PEM",
                                               "type-specific", nullptr));
  if (!ctx || OSSL_ENCODER_CTX_get_num_encoders(ctx.get()) == 0) OpensslFailed("PEM encoder");
  // AES-128-CBC: the strongest PEM cipher that both ssh-keygen and PuTTY read.
  if (!passphrase.empty() && (!OSSL_ENCODER_CTX_set_cipher(ctx.get(), "AES-128-CBC", nullptr) ||
                              !OSSL_ENCODER_CTX_set_passphrase(ctx.get(), U(passphrase), passphrase.size())))
    OpensslFailed("PEM encryption");
  unsigned char* data = nullptr;
  size_t len = 0;
  if (!OSSL_ENCODER_to_data(ctx.get(), &data, &len)) OpensslFailed("PEM encoding");
  std::string out(reinterpret_cast<char*>(data), len);
  OPENSSL_clear_free(data, len);
  return out;
}

std::shared_ptr<const RsaPrivate> LoadPem(std::string_view file, const std::string& passphrase) {
  ossl::ErrorQueueGuard clearErrors;
  const bool encrypted = file.find("Proc-Type: 4,ENCRYPTED") != std::string_view::npos;
  if (encrypted && passphrase.empty()) PassphraseNeeded();
  using DecoderCtx = std::unique_ptr<OSSL_DECODER_CTX, ossl::Deleter<OSSL_DECODER_CTX_free>>;
  EVP_PKEY* raw = nullptr;
  DecoderCtx ctx(
      OSSL_DECODER_CTX_new_for_pkey(&raw, "PEM", "type-specific", "RSA", EVP_PKEY_KEYPAIR, nullptr, nullptr));
  if (!ctx) OpensslFailed("PEM decoder");
  // Always set, so that OpenSSL never falls back to prompting on a terminal.
  if (!OSSL_DECODER_CTX_set_passphrase(ctx.get(), U(passphrase), passphrase.size()))
    OpensslFailed("PEM passphrase");
  const unsigned char* data = U(file);
  size_t len = file.size();
  if (!OSSL_DECODER_from_data(ctx.get(), &data, &len) || !raw) {
    if (encrypted) WrongPassphrase();
    Malformed("not a readable RSA PEM key");
  }
  const ossl::Pkey pkey(raw);
  auto r = FromEvp(pkey.get());
  if (!r) Malformed("inconsistent RSA numbers");
  return r;
}

// ---- PuTTY private key file, version 2 ----

Secret PpkCipherKey(const std::string& passphrase) {
  Secret material;
  for (uint32_t counter = 0; counter < 2; ++counter) {
    Secret input;
    wire::PutU32(input.str(), counter);
    input.str() += passphrase;
    material.str() += platform::Sha1(input.str());
  }
  material.str().resize(32);
  return material;
}

std::string PpkMac(std::string_view algorithm, std::string_view encryption, std::string_view comment,
                   std::string_view publicBlob, std::string_view privatePlain,
                   const std::string& passphrase) {
  Secret macKeyInput(std::string(kPpkMacKeyPrefix) + passphrase);
  Secret macKey(platform::Sha1(macKeyInput.str()));
  Secret data;
  wire::PutString(data.str(), algorithm);
  wire::PutString(data.str(), encryption);
  wire::PutString(data.str(), comment);
  wire::PutString(data.str(), publicBlob);
  wire::PutString(data.str(), privatePlain);
  return HmacSha1(macKey.str(), data.str());
}

std::string SavePpk(const RsaPrivate& r, const PublicKey& pub, const std::string& passphrase) {
  Secret priv;
  for (const BIGNUM* bn : {r.d.get(), r.p.get(), r.q.get(), r.iqmp.get()}) {
    Secret bytes(ossl::BnToBytes(bn));
    wire::PutMpint(priv.str(), bytes.str());
  }
  const bool encrypt = !passphrase.empty();
  const std::string encryption = encrypt ? "aes256-cbc" : "none";
  std::string stored;
  if (encrypt) {
    // Padding from the blob's own hash keeps the file deterministic, as PuTTY does.
    const size_t padded = (priv.str().size() + 15) / 16 * 16;
    priv.str() += platform::Sha1(priv.str()).substr(0, padded - priv.str().size());
    const Secret key = PpkCipherKey(passphrase);
    CipherNoPadding(EVP_aes_256_cbc(), key.str(), std::string(16, '\0'), true, priv.str(), stored);
  } else {
    stored = priv.str();  // the file holds it in the clear anyway
  }
  const std::string mac = PpkMac(pub.algorithm, encryption, pub.comment, pub.blob, priv.str(), passphrase);
  const std::string publicLines = text::Base64Lines(pub.blob, 64, "\n");
  const std::string privateLines = text::Base64Lines(stored, 64, "\n");
  const auto count = [](const std::string& lines) {
    return std::to_string(std::count(lines.begin(), lines.end(), '\n'));
  };
  return std::string(kPpkAlgorithmLine) + ": " + pub.algorithm + "\n" + "Encryption: " + encryption + "\n" +
         "Comment: " + pub.comment + "\n" + "Public-Lines: " + count(publicLines) + "\n" + publicLines +
         "Private-Lines: " + count(privateLines) + "\n" + privateLines +
         "Private-MAC: " + platform::HexLower(mac) + "\n";
}

class PpkLines {
 public:
  explicit PpkLines(std::string_view file) : lines_(text::SplitLines(file)) {
    while (!lines_.empty() && text::Trim(lines_.back()).empty()) lines_.pop_back();
  }
  // The value of the next line, which must be "name: value".
  std::string_view Header(std::string_view name) {
    if (next_ >= lines_.size()) Malformed("missing \"" + std::string(name) + "\"");
    std::string_view line = lines_[next_++];
    if (!line.starts_with(name) || line.size() <= name.size() || line[name.size()] != ':')
      Malformed("expected \"" + std::string(name) + "\"");
    line.remove_prefix(name.size() + 1);
    if (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    return line;
  }
  // "name: N" followed by N lines of Base64.
  std::string Base64Block(std::string_view name) {
    const std::string_view countText = Header(name);
    size_t count = 0;
    if (countText.empty() || countText.size() > 4) Malformed("bad line count");
    for (char c : countText) {
      if (c < '0' || c > '9') Malformed("bad line count");
      count = count * 10 + static_cast<size_t>(c - '0');
    }
    if (count > lines_.size() - next_) Malformed("fewer lines than announced");
    std::string b64;
    for (size_t i = 0; i < count; ++i) b64.append(lines_[next_++]);
    std::string out;
    if (!platform::Base64Decode(b64, out)) Malformed("bad Base64");
    return out;
  }
  bool AtEnd() const { return next_ == lines_.size(); }

 private:
  std::vector<std::string_view> lines_;
  size_t next_ = 0;
};

std::pair<PublicKey, std::shared_ptr<const RsaPrivate>> LoadPpk(std::string_view file,
                                                                const std::string& passphrase) {
  PpkLines lines(file);
  const std::string algorithm(lines.Header(kPpkAlgorithmLine));
  const std::string encryption(lines.Header("Encryption"));
  const std::string comment(lines.Header("Comment"));
  if (algorithm != "ssh-rsa")
    Fail(Code::Unsupported, "Only RSA private keys are read, not \"" + algorithm + "\".");
  if (encryption != "none" && encryption != "aes256-cbc")
    Fail(Code::Unsupported, "The private key file's encryption \"" + encryption + "\" is not supported.");
  const bool encrypted = encryption != "none";
  const std::string publicBlob = lines.Base64Block("Public-Lines");
  const std::string stored = lines.Base64Block("Private-Lines");
  const std::string macHex(lines.Header("Private-MAC"));
  if (!lines.AtEnd()) Malformed("text after the MAC");
  auto pub = ParsePublicKeyBlob(publicBlob);
  if (!pub || pub->algorithm != algorithm) Malformed("bad public key");
  pub->comment = comment;

  if (encrypted && passphrase.empty()) PassphraseNeeded();
  const std::string usedPassphrase = encrypted ? passphrase : std::string();
  Secret priv;
  if (encrypted) {
    if (stored.empty() || stored.size() % 16 != 0) Malformed("encrypted data is not whole AES blocks");
    const Secret key = PpkCipherKey(usedPassphrase);
    CipherNoPadding(EVP_aes_256_cbc(), key.str(), std::string(16, '\0'), false, stored, priv.str());
  } else {
    priv.str() = stored;
  }
  const std::string mac = PpkMac(algorithm, encryption, comment, publicBlob, priv.str(), usedPassphrase);
  if (!ConstantTimeEquals(platform::HexLower(mac), macHex)) {
    if (encrypted) WrongPassphrase();
    Malformed("the MAC does not match");
  }

  wire::Reader r(priv.str());
  std::string_view d, p, q, iqmp;
  if (!r.Mpint(d) || !r.Mpint(p) || !r.Mpint(q) || !r.Mpint(iqmp) || r.Remaining() >= (encrypted ? 16u : 1u))
    Malformed("bad private numbers");
  wire::Reader pr(publicBlob);
  std::string_view name, e, n;
  pr.String(name);
  pr.Mpint(e);
  pr.Mpint(n);
  auto key = MakeRsaPrivate(ossl::BnFromBytes(n), ossl::BnFromBytes(e), ossl::BnFromBytes(d),
                            ossl::BnFromBytes(p), ossl::BnFromBytes(q));
  if (!key || BN_cmp(key->iqmp.get(), ossl::BnFromBytes(iqmp).get()) != 0)
    Malformed("inconsistent RSA numbers");
  return {std::move(*pub), std::move(key)};
}

// ---- IETF draft / ssh.com "SSH2 ENCRYPTED PRIVATE KEY" ----

Secret IetfCipherKey(const std::string& passphrase) {
  Secret first(Md5(passphrase));
  Secret secondInput(passphrase + first.str());
  Secret key(first.str() + Md5(secondInput.str()));
  key.str().resize(24);
  return key;
}

// ssh.com numbers: uint32 bit count, then the bytes, no sign byte.
void PutIetfNumber(std::string& out, const BIGNUM* bn) {
  wire::PutU32(out, static_cast<uint32_t>(BN_num_bits(bn)));
  Secret bytes(ossl::BnToBytes(bn));
  out += bytes.str();
}

bool GetIetfNumber(wire::Reader& r, ossl::Bn& bn) {
  uint32_t bits = 0;
  std::string_view bytes;
  if (!r.U32(bits) || bits > kMaxKeyBits || !r.Bytes((bits + 7) / 8, bytes)) return false;
  bn = ossl::BnFromBytes(bytes);
  return bn != nullptr;
}

std::string SaveIetf(const RsaPrivate& r, const std::string& passphrase) {
  // That format's p is the smaller prime and u = p^-1 mod q: our q, our p and our iqmp.
  Secret payload;
  for (const BIGNUM* bn : {r.e.get(), r.d.get(), r.n.get(), r.iqmp.get(), r.q.get(), r.p.get()})
    PutIetfNumber(payload.str(), bn);
  const bool encrypt = !passphrase.empty();
  Secret plain;
  wire::PutU32(plain.str(), static_cast<uint32_t>(payload.str().size()));
  plain.str() += payload.str();
  std::string sealed;
  if (encrypt) {
    plain.str() += platform::RandomBytes((8 - plain.str().size() % 8) % 8);
    const Secret key = IetfCipherKey(passphrase);
    CipherNoPadding(EVP_des_ede3_cbc(), key.str(), std::string(8, '\0'), true, plain.str(), sealed);
  } else {
    sealed = plain.str();
  }
  std::string rest;
  wire::PutString(rest, kIetfRsaType);
  wire::PutString(rest, encrypt ? "3des-cbc" : "none");
  wire::PutString(rest, sealed);
  std::string body;
  wire::PutU32(body, kIetfMagic);
  wire::PutU32(body, static_cast<uint32_t>(rest.size() + 8));
  body += rest;
  return std::string(kIetfBegin) + "\n" + text::Base64Lines(body, 70, "\n") + std::string(kIetfEnd) + "\n";
}

std::pair<PublicKey, std::shared_ptr<const RsaPrivate>> LoadIetf(std::string_view file,
                                                                 const std::string& passphrase) {
  auto armored = text::ParseArmored(file, kIetfBegin, kIetfEnd);
  if (!armored) Malformed("bad text block");
  wire::Reader r(armored->body);
  uint32_t magic = 0, total = 0;
  std::string_view type, cipher, sealed;
  if (!r.U32(magic) || magic != kIetfMagic) Malformed("bad magic number");
  if (!r.U32(total) || total != armored->body.size() || !r.String(type) || !r.String(cipher) ||
      !r.String(sealed) || !r.AtEnd())
    Malformed("bad structure");
  if (!type.starts_with("if-modn{sign{rsa")) Fail(Code::Unsupported, "Only RSA private keys are read.");
  if (cipher != "none" && cipher != "3des-cbc")
    Fail(Code::Unsupported,
         "The private key file's cipher \"" + std::string(cipher) + "\" is not supported.");
  const bool encrypted = cipher != "none";
  Secret plain;
  if (encrypted) {
    if (passphrase.empty()) PassphraseNeeded();
    if (sealed.empty() || sealed.size() % 8 != 0) Malformed("encrypted data is not whole 3DES blocks");
    const Secret key = IetfCipherKey(passphrase);
    CipherNoPadding(EVP_des_ede3_cbc(), key.str(), std::string(8, '\0'), false, sealed, plain.str());
  } else {
    plain.str() = sealed;
  }
  // The format has no MAC: a wrong passphrase shows as numbers that do not fit together.
  const auto bad = [&](const char* what) {
    if (encrypted) WrongPassphrase();
    Malformed(what);
  };
  wire::Reader pr(plain.str());
  std::string_view payload;
  if (!pr.String(payload) || pr.Remaining() >= (encrypted ? 8u : 1u)) bad("bad payload length");
  wire::Reader nums(payload);
  ossl::Bn e, d, n, u, p, q;
  if (!GetIetfNumber(nums, e) || !GetIetfNumber(nums, d) || !GetIetfNumber(nums, n) ||
      !GetIetfNumber(nums, u) || !GetIetfNumber(nums, p) || !GetIetfNumber(nums, q) || !nums.AtEnd())
    bad("bad private numbers");
  // The format's p is the smaller prime and u = p^-1 mod q, which is our iqmp once the primes swap.
  if (BN_cmp(p.get(), q.get()) >= 0) bad("the primes are out of order");
  auto key = MakeRsaPrivate(std::move(n), std::move(e), std::move(d), std::move(p), std::move(q));
  if (!key || BN_cmp(key->iqmp.get(), u.get()) != 0) bad("inconsistent RSA numbers");
  return {RsaPublic(*key, armored->comment), std::move(key)};
}

}  // namespace

KeyFormat KeyFormatForFileName(std::string_view fileName) {
  const size_t slash = fileName.find_last_of("/\\");
  if (slash != std::string_view::npos) fileName.remove_prefix(slash + 1);
  const size_t dot = fileName.rfind('.');
  if (dot == std::string_view::npos) return KeyFormat::OpenSSH;
  const std::string_view ext = fileName.substr(dot);
  if (text::EqualsNoCase(ext, ".ppk")) return KeyFormat::PuTTY;
  if (text::EqualsNoCase(ext, ".privkey")) return KeyFormat::IETF;
  return KeyFormat::OpenSSH;
}

SshKey::SshKey() = default;
SshKey::~SshKey() = default;
SshKey::SshKey(const SshKey&) = default;
SshKey& SshKey::operator=(const SshKey&) = default;
SshKey::SshKey(SshKey&&) noexcept = default;
SshKey& SshKey::operator=(SshKey&&) noexcept = default;

SshKey SshKey::Generate(int bits) {
  if (bits != 1024 && bits != 2048 && bits != 4096)
    Fail(Code::BadKeySize, "The key size must be 1024, 2048 or 4096 bits, not " + std::to_string(bits) + ".");
  ossl::ErrorQueueGuard clearErrors;
  ossl::PkeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
  EVP_PKEY* raw = nullptr;
  if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 ||
      EVP_PKEY_CTX_set_rsa_keygen_bits(ctx.get(), bits) != 1 || EVP_PKEY_generate(ctx.get(), &raw) != 1)
    OpensslFailed("RSA key generation");
  const ossl::Pkey pkey(raw);
  SshKey key;
  key.priv_ = FromEvp(pkey.get());
  if (!key.priv_) OpensslFailed("RSA key generation gave inconsistent numbers");
  key.pub_ = RsaPublic(*key.priv_, "");
  return key;
}

bool SshKey::LoadPublicKey(std::string_view text) {
  auto pub = ParsePublicKey(text);
  if (!pub) return false;
  pub_ = std::move(*pub);
  priv_.reset();
  return true;
}

SshKey SshKey::LoadPrivateKey(std::string_view fileBytes, const platform::AnsiString& passphrase) {
  const std::string_view text = text::Trim(fileBytes);
  if (text.size() > kMaxFile) Malformed("too large");
  SshKey key;
  try {
    if (text.starts_with(kPpkAlgorithmLine)) {
      std::tie(key.pub_, key.priv_) = LoadPpk(text, passphrase.bytes);
    } else if (text.starts_with("PuTTY-User-Key-File-")) {
      Fail(Code::Unsupported, "Only version 2 PuTTY private key files are read.");
    } else if (text.starts_with(kIetfBegin)) {
      std::tie(key.pub_, key.priv_) = LoadIetf(text, passphrase.bytes);
    } else if (text.starts_with(kPemBegin)) {
      key.priv_ = LoadPem(text, passphrase.bytes);
      key.pub_ = RsaPublic(*key.priv_, "");
    } else {
      Fail(Code::Unsupported, "The file is not a private key of a supported format.");
    }
  } catch (const std::bad_alloc&) {
    Fail(Code::Failed, "Out of memory while reading the private key.");
  }
  return key;
}

size_t SshKey::Bits() const {
  return IsEmpty() ? 0 : PublicKeyBits(pub_);
}

std::string SshKey::Fingerprint() const {
  return IsEmpty() ? std::string() : Sha1Fingerprint(pub_);
}

std::string SshKey::SavePublicKey(KeyFormat format, std::string_view lineEnd) const {
  if (IsEmpty()) return {};
  return format == KeyFormat::OpenSSH ? FormatOpenSshPublicKey(pub_) : FormatRfc4716PublicKey(pub_, lineEnd);
}

std::string SshKey::SavePrivateKey(KeyFormat format, const platform::AnsiString& passphrase) const {
  if (!priv_) Fail(Code::NoPrivateKey, "The key has no private half to save.");
  try {
    switch (format) {
      case KeyFormat::PuTTY:
        return SavePpk(*priv_, pub_, passphrase.bytes);
      case KeyFormat::IETF:
        return SaveIetf(*priv_, passphrase.bytes);
      case KeyFormat::OpenSSH:
        break;
    }
    return SavePem(*priv_, passphrase.bytes);
  } catch (const KeyError&) {
    throw;
  } catch (const std::exception& e) {  // no randomness for the padding, out of memory
    Fail(Code::Failed, std::string("The private key could not be written: ") + e.what());
  }
}

}  // namespace ward::keys

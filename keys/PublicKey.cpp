/*
 * Reads a public key given as an RFC 4716 armored block, an OpenSSH one-line key or an SSH-1
 * decimal line. Each form is turned into an SSH wire blob that ParsePublicKeyBlob must accept as
 * ssh-rsa or ssh-dss with sizes in range. A PublicKey keeps the algorithm name, the whole blob and
 * a comment. Fingerprints, the bit count and both output formats are worked out from the blob
 * alone.
 */
#include "keys/PublicKey.h"

#include <openssl/bn.h>
#include <openssl/sha.h>

#include <vector>

#include "keys/Ossl.h"
#include "keys/SshWire.h"
#include "keys/TextForms.h"
#include "platform/Digest.h"

namespace ward::keys {
namespace {

constexpr std::string_view kRsa = "ssh-rsa";
constexpr std::string_view kDss = "ssh-dss";
constexpr std::string_view kBeginMarker = "---- BEGIN SSH2 PUBLIC KEY ----";
constexpr std::string_view kEndMarker = "---- END SSH2 PUBLIC KEY ----";

// Far above any real key text (a 16384-bit RSA key is under 3 KB), low enough that a hostile paste
// cannot make the decimal conversion of an SSH-1 line expensive.
constexpr size_t kMaxText = 64 * 1024;
// Bounds on the bit length of the RSA modulus and of the DSA p.
constexpr size_t kMinKeyBits = 512;
constexpr size_t kMaxKeyBits = 16384;

using text::IsBlank;
using text::TrimBlanks;
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Splits off the next blank-separated token.
std::string_view NextToken(std::string_view& rest) {
  // Both sides are trimmed, so after the last token rest holds the comment without leading blanks.
  rest = TrimBlanks(rest);
  size_t i = 0;
  while (i < rest.size() && !IsBlank(rest[i])) ++i;
  std::string_view token = rest.substr(0, i);
  rest = TrimBlanks(rest.substr(i));
  return token;
}

bool IsOne(std::string_view magnitude) {
  // Leading zero bytes are ignored, so both "\x01" and "\x00\x01" count as one.
  return wire::StripLeadingZeros(magnitude) == std::string_view("\x01", 1);
}
bool IsOdd(std::string_view magnitude) {
  // The magnitude is big-endian, so parity is the low bit of the last byte; an empty magnitude is
  // zero and so even.
  return !magnitude.empty() && (static_cast<unsigned char>(magnitude.back()) & 1);
}

bool ValidRsa(wire::Reader& r) {
  std::string_view e, n;
  // AtEnd rejects any bytes left after n in the blob.
  if (!r.Mpint(e) || !r.Mpint(n) || !r.AtEnd()) return false;
  const size_t bits = wire::BitLength(n);
  if (bits < kMinKeyBits || bits > kMaxKeyBits || !IsOdd(n)) return false;
  // e >= 3, odd and below n.
  return IsOdd(e) && !IsOne(e) && wire::CompareMagnitudes(e, n) < 0;
}

bool ValidDss(wire::Reader& r) {
  std::string_view p, q, g, y;
  if (!r.Mpint(p) || !r.Mpint(q) || !r.Mpint(g) || !r.Mpint(y) || !r.AtEnd()) return false;
  const size_t pBits = wire::BitLength(p), qBits = wire::BitLength(q);
  if (pBits < kMinKeyBits || pBits > kMaxKeyBits || !IsOdd(p)) return false;
  // q must be between 160 and 256 bits and odd.
  if (qBits < 160 || qBits > 256 || !IsOdd(q)) return false;
  // 1 < g < p and 0 < y < p.
  if (g.empty() || IsOne(g) || wire::CompareMagnitudes(g, p) >= 0) return false;
  return !y.empty() && wire::CompareMagnitudes(y, p) < 0;
}

std::optional<PublicKey> ParseOpenSshLine(std::string_view text) {
  // One line only: what follows the first line break is not part of a one-line key.
  for (char c : text)
    if (c == '\r' || c == '\n') return std::nullopt;
  std::string_view rest = text;
  const std::string_view algorithm = NextToken(rest);
  const std::string_view base64 = NextToken(rest);
  std::string blob;
  if (base64.empty() || !platform::Base64Decode(base64, blob)) return std::nullopt;
  auto key = ParsePublicKeyBlob(blob);
  // The leading name must match the one inside the blob; "ssh-dss" followed by an RSA blob is
  // rejected.
  if (!key || key->algorithm != algorithm) return std::nullopt;
  // Everything after the second token, inner blanks included, becomes the comment.
  key->comment = std::string(rest);
  return key;
}

std::optional<PublicKey> ParseRfc4716(std::string_view text) {
  auto armored = text::ParseArmored(text, kBeginMarker, kEndMarker);
  if (!armored) return std::nullopt;
  auto key = ParsePublicKeyBlob(armored->body);
  // The comment comes from the armored block, not from the blob.
  if (key) key->comment = std::move(armored->comment);
  return key;
}

// "bits e n [comment]" with decimal numbers.
std::optional<PublicKey> ParseSsh1Line(std::string_view text) {
  for (char c : text)
    if (c == '\r' || c == '\n') return std::nullopt;
  std::string_view rest = text;
  const std::string_view bits = NextToken(rest), e = NextToken(rest), n = NextToken(rest);
  const auto decimal = [](std::string_view s, size_t maxDigits) {
    if (s.empty() || s.size() > maxDigits) return false;
    for (char c : s)
      if (!IsDigit(c)) return false;
    return true;
  };
  // 16384 bits are 4933 decimal digits.
  if (!decimal(bits, 5) || !decimal(e, 5000) || !decimal(n, 5000)) return std::nullopt;
  const auto toBytes = [](std::string_view s) -> std::optional<std::string> {
    BIGNUM* raw = nullptr;
    const std::string digits(s);
    // BN_dec2bn returns how many digits it read, or 0 on failure; anything short of the whole
    // string is rejected, and raw is freed in case it was allocated.
    if (BN_dec2bn(&raw, digits.c_str()) != static_cast<int>(digits.size())) {
      BN_free(raw);
      return std::nullopt;
    }
    ossl::Bn bn(raw);
    return ossl::BnToBytes(bn.get());
  };
  const auto eBytes = toBytes(e), nBytes = toBytes(n);
  if (!eBytes || !nBytes) return std::nullopt;
  // The decimal numbers are packed into an ssh-rsa blob and run through the same validation, so
  // SSH-1 keys face the same size and parity rules.
  auto key = ParsePublicKeyBlob(RsaPublicBlob(*eBytes, *nBytes));
  if (key) key->comment = std::string(rest);
  return key;
}

}  // namespace

std::optional<PublicKey> ParsePublicKeyBlob(std::string_view blob) {
  wire::Reader r(blob);
  std::string_view algorithm;
  // The first field is the algorithm name; any name other than the two known ones leaves valid
  // false.
  if (!r.String(algorithm)) return std::nullopt;
  bool valid = false;
  if (algorithm == kRsa)
    valid = ValidRsa(r);
  else if (algorithm == kDss)
    valid = ValidDss(r);
  if (!valid) return std::nullopt;
  // The blob is stored exactly as given; the comment is left empty for the calling parser to fill.
  return PublicKey{std::string(algorithm), std::string(blob), {}};
}

std::optional<PublicKey> ParsePublicKey(std::string_view text) {
  try {
    // Blank lines and blanks around the key are not part of it; stored keys keep them.
    text = text::Trim(text);
    // Eight characters is the shortest text that can hold "ssh-rsa" plus a blank, which also keeps
    // the index alg.size() (7) inside the text below.
    if (text.size() < 8 || text.size() > kMaxText) return std::nullopt;
    // An armored block is chosen by its opening marker; a key line by its algorithm name followed
    // by a blank; an SSH-1 line by a leading digit.
    if (text.starts_with("---- B")) return ParseRfc4716(text);
    for (std::string_view alg : {kRsa, kDss})
      if (text.starts_with(alg) && IsBlank(text[alg.size()])) return ParseOpenSshLine(text);
    if (IsDigit(text.front())) return ParseSsh1Line(text);
    return std::nullopt;
  } catch (...) {  // out of memory
    return std::nullopt;
  }
}

std::string Sha1Fingerprint(const PublicKey& key) {
  return platform::Sha1(key.blob);
}

std::string Sha256Fingerprint(const PublicKey& key) {
  // The raw 32-byte digest; encoding is left to the caller.
  std::string digest(SHA256_DIGEST_LENGTH, '\0');
  SHA256(reinterpret_cast<const unsigned char*>(key.blob.data()), key.blob.size(),
         reinterpret_cast<unsigned char*>(digest.data()));
  return digest;
}

std::string FingerprintLine(const PublicKey& key) {
  const size_t bits = PublicKeyBits(key);
  // A bit count of zero means the blob could not be read as a known key, so no line is made.
  if (bits == 0) return {};
  std::string b64 = platform::Base64Encode(Sha256Fingerprint(key));
  while (!b64.empty() && b64.back() == '=') b64.pop_back();
  return std::to_string(bits) + " SHA256:" + b64 + (key.algorithm == kDss ? " (DSA)" : " (RSA)");
}

size_t PublicKeyBits(const PublicKey& key) {
  wire::Reader r(key.blob);
  std::string_view algorithm, first, second;
  if (!r.String(algorithm) || !r.Mpint(first)) return 0;
  // For DSS the first number is p; for RSA it is e, so the modulus n is read as the second.
  if (algorithm == kDss) return wire::BitLength(first);
  if (algorithm == kRsa && r.Mpint(second)) return wire::BitLength(second);
  return 0;
}

std::string FormatOpenSshPublicKey(const PublicKey& key) {
  std::string out = key.algorithm + " " + platform::Base64Encode(key.blob);
  // The comment and its separating blank are written only when the comment is non-empty.
  if (!key.comment.empty()) out += " " + key.comment;
  out += "\n";
  return out;
}

std::string FormatRfc4716PublicKey(const PublicKey& key, std::string_view lineEnd) {
  std::string out;
  out.append(kBeginMarker).append(lineEnd);
  // The body comes from text::Base64Lines with width 64 and the same lineEnd; no comment header is
  // written in this form.
  out += text::Base64Lines(key.blob, 64, lineEnd);
  out.append(kEndMarker).append(lineEnd);
  return out;
}

std::string RsaPublicBlob(std::string_view e, std::string_view n) {
  std::string blob;
  // Name, e, then n: the order ValidRsa reads back.
  wire::PutString(blob, kRsa);
  wire::PutMpint(blob, e);
  wire::PutMpint(blob, n);
  return blob;
}

}  // namespace ward::keys

#pragma once
// Public SSH keys in the text forms administrators paste or import: the RFC 4716 block, the OpenSSH
// one-line form ("ssh-rsa"/"ssh-dss" + Base64 blob + optional comment) and the SSH protocol 1 RSA line
// ("bits e n [comment]").
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ward::keys {

struct PublicKey {
  std::string algorithm;  // "ssh-rsa" or "ssh-dss"
  std::string blob;       // the key in SSH wire encoding
  std::string comment;    // as found in the text, may be empty
};

// Parses a public key from its text (bytes in the ANSI code page; line ends CR LF, LF or CR). Blanks,
// control characters and blank lines around the key are ignored. Texts shorter than 8 characters once
// trimmed, unknown forms, anything after a one-line key and blobs that do not decode to a well-formed RSA
// (512 to 16384 bits) or DSA key give std::nullopt. Never throws.
std::optional<PublicKey> ParsePublicKey(std::string_view text);

// SHA-1 over the wire blob: 20 raw bytes. This is the key's identity.
std::string Sha1Fingerprint(const PublicKey& key);

// SHA-256 over the wire blob: 32 raw bytes.
std::string Sha256Fingerprint(const PublicKey& key);

// The key as `ssh-keygen -l` names it, without the comment: bits, "SHA256:" and the unpadded Base64 of
// Sha256Fingerprint, then the type in parentheses, e.g. "2048 SHA256:nThbg6kX... (RSA)". Empty for a blob
// that does not parse.
std::string FingerprintLine(const PublicKey& key);

// Checks a wire blob strictly (known algorithm, well-formed positive mpints, sane sizes, nothing after
// the last field) and gives the key with an empty comment. Never throws.
std::optional<PublicKey> ParsePublicKeyBlob(std::string_view blob);

// Size of the key in bits: the RSA modulus or the DSA prime p; 0 for a blob that does not parse.
size_t PublicKeyBits(const PublicKey& key);

// The OpenSSH one-line form: algorithm, blank, Base64 blob, " comment" when there is one, then LF.
std::string FormatOpenSshPublicKey(const PublicKey& key);

// The RFC 4716 block without header lines: begin marker, Base64 in lines of 64 characters, end marker;
// every line ends with lineEnd.
std::string FormatRfc4716PublicKey(const PublicKey& key, std::string_view lineEnd = "\r\n");

// The public blob of an RSA key from the big-endian magnitudes of e and n.
std::string RsaPublicBlob(std::string_view e, std::string_view n);

}  // namespace ward::keys

#pragma once
// Public SSH keys in the text forms administrators paste or import: the RFC 4716 block, the OpenSSH
// one-line form ("ssh-rsa"/"ssh-dss" + Base64 blob + optional comment) and the SSH protocol 1 RSA line
// ("bits e n [comment]").
#include <optional>
#include <string>
#include <string_view>

namespace ward::keys {

struct PublicKey {
  std::string algorithm;  // "ssh-rsa" or "ssh-dss"
  std::string blob;       // the key in SSH wire encoding
  std::string comment;    // as found in the text, may be empty
};

// Parses a public key from its text (bytes in the ANSI code page; line ends CR LF, LF or CR). Texts
// shorter than 8 characters, unknown forms and blobs that do not decode to a well-formed RSA or DSA key
// give std::nullopt. Never throws.
std::optional<PublicKey> ParsePublicKey(std::string_view text);

// SHA-1 over the wire blob: 20 raw bytes. This is the key's identity.
std::string Sha1Fingerprint(const PublicKey& key);

}  // namespace ward::keys

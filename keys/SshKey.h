#pragma once
// An SSH key pair or public key: RSA generation, the public text forms, and the private key files the
// console and the servers write and read (PuTTY .ppk version 2, OpenSSH PEM "RSA PRIVATE KEY", the IETF
// draft / ssh.com "SSH2 ENCRYPTED PRIVATE KEY").
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "keys/PublicKey.h"
#include "platform/CodePage.h"

namespace ward::keys {

class KeyError : public std::runtime_error {
 public:
  enum class Code {
    BadKeySize,        // Generate with a size other than 1024, 2048 or 4096
    Malformed,         // not a key file of a known format, or its numbers do not form a key
    Unsupported,       // a known format holding something we do not read (a DSA private key, PPK v3, ...)
    PassphraseNeeded,  // the file is encrypted and no passphrase was given
    WrongPassphrase,   // the passphrase does not open the file
    NoPrivateKey,      // saving a private key of a key that has only its public half
    Failed,            // OpenSSL failed (out of memory, no randomness)
  };
  KeyError(Code code, const std::string& message) : std::runtime_error(message), code_(code) {}
  Code code() const { return code_; }

 private:
  Code code_;
};

// The private key file types of the console's save dialog.
enum class KeyFormat { OpenSSH, IETF, PuTTY };

// ".ppk" PuTTY, ".privkey" IETF, anything else (".rsa" included) OpenSSH; the extension is compared
// lower-cased.
KeyFormat KeyFormatForFileName(std::string_view fileName);

class SshKey {
 public:
  SshKey();  // empty
  ~SshKey();
  SshKey(const SshKey&);
  SshKey& operator=(const SshKey&);
  SshKey(SshKey&&) noexcept;
  SshKey& operator=(SshKey&&) noexcept;

  // A new RSA key pair (public exponent 65537) of 1024, 2048 or 4096 bits. Throws KeyError.
  static SshKey Generate(int bits);

  // Replaces this key with the public key in text (any form ParsePublicKey reads). On failure returns
  // false and leaves the key as it was. Never throws.
  bool LoadPublicKey(std::string_view text);

  // Reads a private key file of any of the three formats (detected from its content). The passphrase
  // is in the ANSI code page; it is ignored for a file that is not encrypted. Throws KeyError.
  static SshKey LoadPrivateKey(std::string_view fileBytes, const platform::AnsiString& passphrase);

  bool IsEmpty() const { return pub_.blob.empty(); }
  bool HasPrivateKey() const { return priv_ != nullptr; }
  const PublicKey& Public() const { return pub_; }
  const std::string& Algorithm() const { return pub_.algorithm; }
  const std::string& Comment() const { return pub_.comment; }
  size_t Bits() const;
  // SHA-1 of the public blob, 20 raw bytes; empty for an empty key.
  std::string Fingerprint() const;

  // The public key text that goes with a key file of the format: the OpenSSH one-line form ending in a
  // single LF for OpenSSH, the RFC 4716 block with every line ended by lineEnd for PuTTY and IETF.
  // Empty for an empty key.
  std::string SavePublicKey(KeyFormat format, std::string_view lineEnd = "\r\n") const;

  // The private key file. An empty passphrase writes it unencrypted; otherwise PuTTY uses aes256-cbc,
  // OpenSSH PEM encryption with AES-128-CBC, IETF 3des-cbc. Throws KeyError (NoPrivateKey, Failed).
  std::string SavePrivateKey(KeyFormat format, const platform::AnsiString& passphrase) const;

  struct RsaPrivate;  // the private numbers, defined where they are used

 private:
  PublicKey pub_;
  std::shared_ptr<const RsaPrivate> priv_;  // never changed once made, so copies share it
};

}  // namespace ward::keys

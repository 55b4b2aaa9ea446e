#pragma once
#include <string>
#include <string_view>

namespace ward::platform {

// 32 lowercase hexadecimal digits of the MD5 digest of the bytes.
std::string Md5HexOfBytes(std::string_view bytes);
// Raw 20-byte SHA-1 digest.
std::string Sha1(std::string_view bytes);
// Lowercase / uppercase hexadecimal of bytes.
std::string HexLower(std::string_view bytes);
std::string HexUpper(std::string_view bytes);
// Cryptographically random bytes (OpenSSL's generator). Throws std::runtime_error when it fails.
std::string RandomBytes(size_t count);

// RFC 4648 Base64 with "=" padding, one line.
std::string Base64Encode(std::string_view bytes);
// Decodes RFC 4648 Base64; white space (TAB, LF, CR, space) is skipped. Returns false on any other
// character, bad padding or a truncated group.
bool Base64Decode(std::string_view text, std::string& out);

}  // namespace ward::platform

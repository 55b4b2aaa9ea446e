#pragma once
// Small helpers shared by the console, wardctl and the server endpoint.
#include <cstdint>
#include <string>

namespace ward::mgmt {

// MD5 of the text in the ANSI code page, as 32 lowercase hexadecimal digits: the administrator password
// hash, the "Passwd" of Login and the "passhash" of every command-line call.
std::string MD5Hex(const std::string& text);

// Returns the part of text before the first ch and leaves the rest (after ch) in text. Without ch it
// returns the whole text and leaves text empty.
std::string SplitAtChar(std::string& text, char ch);

// True when text, after leading blanks, is a decimal number of at most ten digits not above 4294967295,
// or "$" followed by hexadecimal digits not above FFFFFFFF. Nothing may follow.
bool IsUnsignedNumber(const std::string& text);

// The value of a text that IsUnsignedNumber accepts.
uint32_t UnsignedNumberValue(const std::string& text);

// Host-and-port server text: host, optionally ":" and a port. The port is used only when
// IsUnsignedNumber accepts it, else 44380.
struct HostPort {
  std::string host;
  uint32_t port = 44380;
};
HostPort SplitServerText(std::string serverText);

}  // namespace ward::mgmt

#pragma once
// The management module's error class. Every failure of a management call is raised as MgmtError
// carrying its message text, so callers that treat every error alike catch this one class.
#include <stdexcept>
#include <string>

namespace ward::mgmt {

class MgmtError : public std::runtime_error {
 public:
  explicit MgmtError(const std::string& message) : std::runtime_error(message) {}
};

// A message that does not follow the wire format or exceeds a decoding limit.
class DecodeError : public MgmtError {
 public:
  explicit DecodeError(const std::string& message) : MgmtError(message) {}
};

// No answer came back: the connection could not be opened, broke, the handshake failed (another
// secure key), or the peer answered with something that is not an answer message.
class TransportError : public MgmtError {
 public:
  explicit TransportError(const std::string& message) : MgmtError(message) {}
};

}  // namespace ward::mgmt

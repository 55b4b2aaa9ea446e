#pragma once
// The management wire format (docs/protocol.md): one message per HTTP body, a small binary encoding with
// explicit lengths. The body may be zlib-compressed inside the message; the session id travels in the
// message header.
//
// Decoding is strict and bounded: any malformed input, trailing byte or exceeded limit raises DecodeError
// with a short reason. Nothing is allocated from a length that the remaining input cannot back.
#include <cstddef>
#include <string>
#include <string_view>

#include "mgmt/RtcValue.h"

namespace ward::mgmt {

struct DecodeLimits {
  size_t maxMessageBytes = 64u << 20;  // the whole message as received
  size_t maxPlainBytes = 64u << 20;    // the body after decompression
  size_t maxDepth = 16;                // records inside records
  size_t maxItems = 1u << 16;          // parameters of a call or fields of one record
  size_t maxValues = 1u << 20;         // all values of one message
};

constexpr size_t kMaxNameBytes = 255;       // function, parameter and field names
constexpr size_t kMaxSessionIdBytes = 64;   // printable ASCII without blanks

enum class MessageType : uint8_t { Call = 1, Answer = 2 };

// What the header says besides the body.
struct Envelope {
  std::string sessionId;
  bool compressed = false;
};

std::string EncodeCall(const RtcCall& call, const Envelope& envelope);
std::string EncodeAnswer(const RtcValue& answer, const Envelope& envelope);

struct DecodedCall {
  Envelope envelope;
  RtcCall call;
};
struct DecodedAnswer {
  Envelope envelope;
  RtcValue answer;
};

DecodedCall DecodeCall(std::string_view message, const DecodeLimits& limits = {});
DecodedAnswer DecodeAnswer(std::string_view message, const DecodeLimits& limits = {});

// True when text is well-formed UTF-8 (no overlong forms, surrogates or code points above U+10FFFF).
bool IsValidUtf8(std::string_view text);

}  // namespace ward::mgmt

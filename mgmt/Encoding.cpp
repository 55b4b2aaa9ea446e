/*
 * Encodes management calls and answers into framed binary messages and decodes them back. Writer
 * serializes a call or answer into a body. Frame then optionally deflates that body and prepends
 * the header: magic, version, type, flags, session id length and id, stored length and plain
 * length. On the way in, Unframe checks the header and inflates, and Reader walks the body under
 * DecodeLimits, throwing DecodeError at the first fault; encoding faults raise MgmtError instead.
 * Both directions share one value layout: a kind byte followed by that kind's payload, with all
 * integers big-endian.
 */
#include "mgmt/Encoding.h"

#include <zlib.h>

#include <cstring>
#include <limits>
#include <unordered_set>

namespace ward::mgmt {
namespace {

constexpr char kMagic[4] = {'W', 'R', 'T', 'C'};
constexpr uint8_t kVersion = 1;
// This is the only flag bit defined, and Unframe refuses a header with any other bit set.
constexpr uint8_t kFlagCompressed = 0x01;
// deflate cannot shrink data by more than about 1032:1; a larger claim is a lie.
constexpr size_t kMaxDeflateRatio = 1032;

// ---- writing

class Writer {
 public:
  void U8(uint8_t v) { out_.push_back(static_cast<char>(v)); }
  void U16(uint16_t v) {
    U8(static_cast<uint8_t>(v >> 8));
    U8(static_cast<uint8_t>(v));
  }
  void U32(uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) U8(static_cast<uint8_t>(v >> shift));
  }
  void Bytes(std::string_view b) { out_.append(b); }
  void Name(const std::string& name) {
    // Names carry a one-byte length prefix, hence the 255-byte bound. Reader::Name mirrors this by
    // also refusing a length of zero.
    if (name.empty() || name.size() > kMaxNameBytes || !IsValidUtf8(name))
      throw MgmtError("Invalid name \"" + name + "\": 1 to 255 bytes of UTF-8 are allowed.");
    U8(static_cast<uint8_t>(name.size()));
    Bytes(name);
  }
  void LongText(std::string_view t) {
    if (t.size() > std::numeric_limits<uint32_t>::max()) throw MgmtError("Value too large to send.");
    U32(static_cast<uint32_t>(t.size()));
    Bytes(t);
  }
  void Value(const RtcValue& v) {
    U8(static_cast<uint8_t>(v.Kind()));
    switch (v.Kind()) {
      case RtcKind::Null: break;
      case RtcKind::Exception: Utf8Text(v.ExceptionText()); break;
      case RtcKind::Record: {
        const auto& fields = v.AsRecord().Fields();
        // A record is a 32-bit field count followed by each field's name and value, written
        // recursively. The writer sets no depth bound; only the reader does.
        U32(static_cast<uint32_t>(fields.size()));
        for (const auto& f : fields) {
          Name(f.name);
          Value(f.value);
        }
        break;
      }
      case RtcKind::String: LongText(v.AsByteString().bytes); break;
      case RtcKind::WideString: Utf8Text(v.AsWideString()); break;
      case RtcKind::Boolean: U8(v.AsBoolean() ? 1 : 0); break;
      // Sent as its 32-bit two's complement pattern, and the reader casts it back, so -1 travels
      // as FF FF FF FF.
      case RtcKind::Integer: U32(static_cast<uint32_t>(v.AsInteger())); break;
    }
  }
  std::string& Out() { return out_; }

 private:
  void Utf8Text(const std::string& t) {
    if (!IsValidUtf8(t)) throw MgmtError("A wide string holds invalid UTF-8.");
    LongText(t);
  }
  std::string out_;
};

std::string Deflate(const std::string& plain) {
  // compressBound gives the worst-case output size, so one compress2 call always fits, and resize
  // then cuts the string to the real length.
  uLongf size = compressBound(static_cast<uLong>(plain.size()));
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(plain.data()),
                static_cast<uLong>(plain.size()), Z_BEST_SPEED) != Z_OK)
    throw MgmtError("Compression failed.");
  out.resize(size);
  return out;
}

bool ValidSessionId(std::string_view id) {
  if (id.size() > kMaxSessionIdBytes) return false;
  // With a signed char, bytes from 0x80 up are negative and fail the first test; with an unsigned
  // char they fail the second. Either way only printable ASCII without space passes, and an empty
  // id passes too.
  for (char c : id)
    if (c <= ' ' || c > '~') return false;
  return true;
}

std::string Frame(MessageType type, const Envelope& env, std::string body) {
  if (!ValidSessionId(env.sessionId)) throw MgmtError("Invalid session id.");
  if (body.size() > std::numeric_limits<uint32_t>::max()) throw MgmtError("Message too large to send.");
  // The plain size is taken before compression so the receiver can size and check the inflated
  // body exactly.
  const auto plainSize = static_cast<uint32_t>(body.size());
  if (env.compressed) body = Deflate(body);
  Writer w;
  w.Bytes(std::string_view(kMagic, sizeof kMagic));
  w.U8(kVersion);
  w.U8(static_cast<uint8_t>(type));
  w.U8(env.compressed ? kFlagCompressed : 0);
  w.U8(static_cast<uint8_t>(env.sessionId.size()));
  w.Bytes(env.sessionId);
  // The header is 16 bytes plus the id: 4 magic bytes, 4 single bytes and two 32-bit lengths. The
  // stored length counts the body bytes that follow, whether compressed or not.
  w.U32(static_cast<uint32_t>(body.size()));
  w.U32(plainSize);
  w.Out().reserve(w.Out().size() + body.size());
  w.Bytes(body);
  return std::move(w.Out());
}

// ---- reading

class Reader {
 public:
  Reader(std::string_view data, const DecodeLimits& limits) : data_(data), limits_(limits) {}

  size_t Remaining() const { return data_.size() - pos_; }
  bool AtEnd() const { return pos_ == data_.size(); }

  uint8_t U8(const char* what) {
    Need(1, what);
    return static_cast<uint8_t>(data_[pos_++]);
  }
  uint8_t PeekU8(const char* what) const {
    Need(1, what);
    return static_cast<uint8_t>(data_[pos_]);
  }
  uint16_t U16(const char* what) {
    Need(2, what);
    const auto v = static_cast<uint16_t>((Byte(0) << 8) | Byte(1));
    pos_ += 2;
    return v;
  }
  uint32_t U32(const char* what) {
    Need(4, what);
    // Byte returns uint32_t, so the shift by 24 stays unsigned even when the top byte is at or
    // above 0x80.
    const uint32_t v = (Byte(0) << 24) | (Byte(1) << 16) | (Byte(2) << 8) | Byte(3);
    pos_ += 4;
    return v;
  }
  std::string_view Bytes(size_t n, const char* what) {
    Need(n, what);
    const auto v = data_.substr(pos_, n);
    pos_ += n;
    return v;
  }
  std::string Name(const char* what) {
    const uint8_t n = U8(what);
    // The length byte caps names at 255 bytes, and refusing zero means every name has at least one
    // byte.
    if (n == 0) Fail(std::string("empty ") + what);
    const auto v = Bytes(n, what);
    if (!IsValidUtf8(v)) Fail(std::string(what) + " is not UTF-8");
    return std::string(v);
  }
  std::string Utf8Text(const char* what) {
    // Bytes checks the length against the remaining input before anything is copied.
    const auto v = Bytes(U32(what), what);
    if (!IsValidUtf8(v)) Fail(std::string(what) + " is not UTF-8");
    return std::string(v);
  }

  RtcValue Value(size_t depth, bool topLevel) {
    // values_ counts across the whole message, so many small records add up toward maxValues just
    // as one large record does.
    if (++values_ > limits_.maxValues) Fail("too many values");
    const uint8_t kind = U8("value kind");
    switch (static_cast<RtcKind>(kind)) {
      case RtcKind::Null: return RtcValue::Null();
      case RtcKind::Exception:
        // An exception is allowed only as the whole answer. DecodeCall passes false, so a call can
        // never carry one.
        if (!topLevel) Fail("exception inside a record");
        return RtcValue::Exception(Utf8Text("exception text"));
      case RtcKind::Record: {
        if (depth >= limits_.maxDepth) Fail("records nested too deeply");
        const uint32_t count = U32("field count");
        // maxItems bounds the count, and the next check ties it to the input left. With 30 bytes
        // remaining at most 10 fields fit, so a claim of a million fails before the vector grows.
        if (count > limits_.maxItems) Fail("too many fields");
        // Each field takes at least three bytes: a name length, one name byte and a kind.
        if (count > Remaining() / 3) Fail("field count larger than the message");
        std::vector<RtcField> fields;
        std::unordered_set<std::string> names;
        for (uint32_t i = 0; i < count; ++i) {
          std::string name = Name("field name");
          // Field names must be unique within one record.
          if (!names.insert(name).second) Fail("duplicate field \"" + name + "\"");
          fields.push_back(RtcField{std::move(name), Value(depth + 1, false)});
        }
        return RtcValue::Record(RtcRecord(std::move(fields)));
      }
      case RtcKind::String: {
        const uint32_t n = U32("byte string");
        return RtcValue::ByteString(platform::AnsiString{std::string(Bytes(n, "byte string"))});
      }
      case RtcKind::WideString: return RtcValue::WideString(Utf8Text("wide string"));
      case RtcKind::Boolean: {
        const uint8_t b = U8("Boolean");
        // Accepting only 0 and 1 gives each Boolean exactly one encoding.
        if (b > 1) Fail("Boolean other than 0 or 1");
        return RtcValue::Boolean(b == 1);
      }
      case RtcKind::Integer: return RtcValue::Integer(static_cast<int32_t>(U32("integer")));
    }
    // Reached for any kind byte outside the enumerators handled above. Fail never returns.
    Fail("unknown value kind " + std::to_string(kind));
  }

  [[noreturn]] static void Fail(const std::string& why) { throw DecodeError("Malformed message: " + why + "."); }

 private:
  uint32_t Byte(size_t i) const { return static_cast<uint8_t>(data_[pos_ + i]); }
  void Need(size_t n, const char* what) const {
    if (Remaining() < n) Fail(std::string("truncated ") + what);
  }

  std::string_view data_;
  size_t pos_ = 0;
  const DecodeLimits& limits_;
  size_t values_ = 0;
};

std::string Inflate(std::string_view compressed, size_t plainSize) {
  // Output is sized to the stated plain length, which Unframe has already bounded.
  std::string out(plainSize, '\0');
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) throw DecodeError("Malformed message: decompressor unavailable.");
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  zs.avail_in = static_cast<uInt>(compressed.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  const int rc = inflate(&zs, Z_FINISH);
  // Succeeds only if the stream ends, every input byte was used and the output is exactly full. A
  // stated length that is too large or too small therefore both fail.
  const bool ok = rc == Z_STREAM_END && zs.avail_in == 0 && zs.avail_out == 0;
  inflateEnd(&zs);
  if (!ok) Reader::Fail("compressed body is corrupt or not of its stated size");
  return out;
}

struct Body {
  Envelope envelope;
  std::string plainStorage;  // used when the body was compressed
  // Views either the message itself (when not compressed) or plainStorage, so it depends on
  // whichever of those backs it.
  std::string_view plain;
};

Body Unframe(std::string_view msg, MessageType want, const DecodeLimits& limits) {
  if (msg.size() > limits.maxMessageBytes) Reader::Fail("message too large");
  Reader r(msg, limits);
  if (r.Bytes(sizeof kMagic, "header") != std::string_view(kMagic, sizeof kMagic)) Reader::Fail("bad magic");
  if (r.U8("header") != kVersion) Reader::Fail("unsupported version");
  const uint8_t type = r.U8("header");
  if (type != static_cast<uint8_t>(want))
    Reader::Fail(want == MessageType::Call ? "not a call" : "not an answer");
  const uint8_t flags = r.U8("header");
  if (flags & ~kFlagCompressed) Reader::Fail("unknown flags");
  Body b;
  b.envelope.compressed = (flags & kFlagCompressed) != 0;
  const uint8_t idLen = r.U8("header");
  if (idLen > kMaxSessionIdBytes) Reader::Fail("session id too long");
  b.envelope.sessionId = std::string(r.Bytes(idLen, "session id"));
  if (!ValidSessionId(b.envelope.sessionId)) Reader::Fail("session id has invalid characters");
  const uint32_t bodyLen = r.U32("header");
  const uint32_t plainLen = r.U32("header");
  // The stored length must cover every remaining byte, so any bytes after the body are refused
  // here.
  if (bodyLen != r.Remaining()) Reader::Fail("body length does not match the message");
  if (plainLen > limits.maxPlainBytes) Reader::Fail("body too large");
  const auto stored = r.Bytes(bodyLen, "body");
  if (!b.envelope.compressed) {
    if (plainLen != bodyLen) Reader::Fail("plain length differs from body length");
    b.plain = stored;
    return b;
  }
  // For example, 100 stored bytes may claim at most 100 * 1032 + 64 = 103264 plain bytes, and this
  // is checked before anything is inflated.
  if (plainLen > size_t{bodyLen} * kMaxDeflateRatio + 64) Reader::Fail("impossible compression ratio");
  b.plainStorage = Inflate(stored, plainLen);
  b.plain = b.plainStorage;
  return b;
}

}  // namespace

bool IsValidUtf8(std::string_view s) {
  size_t i = 0;
  const size_t n = s.size();
  while (i < n) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t len;
    uint32_t cp;
    // C0 and C1 are excluded as lead bytes because they only start overlong two-byte forms. F5 and
    // above would exceed U+10FFFF.
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (n - i < len) return false;
    for (size_t k = 1; k < len; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong three- and four-byte forms and surrogates are caught after decoding. E0 80 80
    // decodes to 0, below 0x800, and ED A0 80 decodes to U+D800; both are refused.
    if ((len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += len;
  }
  return true;
}

std::string EncodeCall(const RtcCall& call, const Envelope& envelope) {
  Writer w;
  w.Name(call.Name());
  // The parameter count goes out as 16 bits, so more than 65535 parameters cannot be framed.
  if (call.Params().size() > 0xFFFF) throw MgmtError("Too many parameters.");
  w.U16(static_cast<uint16_t>(call.Params().size()));
  for (const auto& p : call.Params()) {
    if (!IsParameterKind(p.value.Kind())) throw MgmtError("A parameter cannot be of this kind.");
    w.Name(p.name);
    w.Value(p.value);
  }
  return Frame(MessageType::Call, envelope, std::move(w.Out()));
}

std::string EncodeAnswer(const RtcValue& answer, const Envelope& envelope) {
  Writer w;
  w.Value(answer);
  return Frame(MessageType::Answer, envelope, std::move(w.Out()));
}

DecodedCall DecodeCall(std::string_view message, const DecodeLimits& limits) {
  Body b = Unframe(message, MessageType::Call, limits);
  Reader r(b.plain, limits);
  DecodedCall out;
  out.envelope = std::move(b.envelope);
  std::string fn = r.Name("function name");
  const uint16_t count = r.U16("parameter count");
  if (count > limits.maxItems) Reader::Fail("too many parameters");
  std::vector<RtcField> params;
  std::unordered_set<std::string> names;
  for (uint16_t i = 0; i < count; ++i) {
    std::string name = r.Name("parameter name");
    if (!names.insert(name).second) Reader::Fail("duplicate parameter \"" + name + "\"");
    // The kind is peeked rather than consumed, so this check runs before Value reads the same
    // byte.
    const auto kind = static_cast<RtcKind>(r.PeekU8("value kind"));
    if (!IsParameterKind(kind)) Reader::Fail("parameter of kind " + std::to_string(static_cast<int>(kind)));
    // Parameters start at depth 0 and are not top level, so nested records count their depth from
    // here.
    params.push_back(RtcField{std::move(name), r.Value(0, false)});
  }
  if (!r.AtEnd()) Reader::Fail("trailing bytes after the call");
  out.call = RtcCall(std::move(fn), std::move(params));
  return out;
}

DecodedAnswer DecodeAnswer(std::string_view message, const DecodeLimits& limits) {
  Body b = Unframe(message, MessageType::Answer, limits);
  Reader r(b.plain, limits);
  DecodedAnswer out;
  out.envelope = std::move(b.envelope);
  // An answer is one value at top level, the only place an Exception may appear.
  out.answer = r.Value(0, true);
  if (!r.AtEnd()) Reader::Fail("trailing bytes after the answer");
  return out;
}

}  // namespace ward::mgmt

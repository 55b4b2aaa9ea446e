#include <gtest/gtest.h>
#include <zlib.h>

#include <climits>

#include "mgmt/Encoding.h"

using namespace ward::mgmt;
using ward::platform::AnsiString;

namespace {

// Raw builders for hand-made (often broken) messages.
std::string U32(uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}
std::string U16(uint16_t v) { return {static_cast<char>(v >> 8), static_cast<char>(v)}; }
std::string Name(const std::string& n) { return std::string(1, static_cast<char>(n.size())) + n; }
std::string Kind(RtcKind k) { return std::string(1, static_cast<char>(k)); }
std::string Text(RtcKind k, const std::string& t) { return Kind(k) + U32(static_cast<uint32_t>(t.size())) + t; }

std::string Frame(uint8_t type, const std::string& body, uint8_t flags = 0, const std::string& sid = "",
                  int64_t plainLen = -1) {
  return std::string("WRTC") + '\x01' + static_cast<char>(type) + static_cast<char>(flags) +
         static_cast<char>(sid.size()) + sid + U32(static_cast<uint32_t>(body.size())) +
         U32(static_cast<uint32_t>(plainLen < 0 ? body.size() : plainLen)) + body;
}
std::string CallMsg(const std::string& body) { return Frame(1, body); }
std::string AnswerMsg(const std::string& body) { return Frame(2, body); }

std::string Deflate(const std::string& s) {
  uLongf n = compressBound(static_cast<uLong>(s.size()));
  std::string out(n, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(s.data()),
            static_cast<uLong>(s.size()), 1);
  out.resize(n);
  return out;
}

RtcValue NestedRecord(int depth) {
  RtcValue v = RtcValue::Integer(depth);
  for (int i = 0; i < depth; ++i) {
    RtcRecord r;
    r.Set("inner", v);
    v = RtcValue::Record(r);
  }
  return v;
}

}  // namespace

TEST(Encoding, CallsRoundTrip) {
  std::string allBytes;
  for (int i = 0; i < 256; ++i) allBytes += static_cast<char>(i);
  RtcCall big("SetConf");
  big.SetByteString("ConfXML", AnsiString{std::string(100000, 'x') + allBytes});

  RtcCall mixed("cliadduser");
  mixed.SetWideString("user", "Ren\xC3\xA9" "e \xF0\x9F\x94\x91")  // é and a 4-byte character
      .SetByteString("passhash", AnsiString{allBytes})
      .SetInteger("min", INT32_MIN)
      .SetInteger("max", INT32_MAX)
      .SetBoolean("allowsftp", true)
      .SetBoolean("allowscp", false)
      .SetWideString("empty", "");

  for (const RtcCall& call : {RtcCall("GetVersion"), mixed, big})
    for (bool compressed : {false, true})
      for (const char* sid : {"", "0123456789abcdef0123456789abcdef"}) {
        const auto msg = EncodeCall(call, {sid, compressed});
        const auto back = DecodeCall(msg);
        EXPECT_EQ(back.call, call) << call.Name();
        EXPECT_EQ(back.envelope.sessionId, sid);
        EXPECT_EQ(back.envelope.compressed, compressed);
      }
  // Parameter order is kept, and setting a name again replaces in place.
  RtcCall c("f");
  c.SetInteger("b", 1).SetInteger("a", 2).SetInteger("b", 3);
  const auto back = DecodeCall(EncodeCall(c, {})).call;
  ASSERT_EQ(back.Params().size(), 2u);
  EXPECT_EQ(back.Params()[0].name, "b");
  EXPECT_EQ(back.Params()[0].value.AsInteger(), 3);
}

TEST(Encoding, EveryAnswerKindRoundTrips) {
  RtcRecord browse;
  browse.Set("realpath", RtcValue::WideString("C:\\Program Files\\"));
  browse.Set("files", RtcValue::WideString("a.txt\r\nb.txt"));
  browse.Set("result", RtcValue::Boolean(true));
  browse.Set("raw", RtcValue::ByteString(AnsiString{std::string("\0\xff", 2)}));
  browse.Set("nothing", RtcValue::Null());
  const RtcValue answers[] = {RtcValue::Null(),
                              RtcValue::Exception("Access denied: \xC3\xA9"),
                              RtcValue::Record(browse),
                              RtcValue::Record(RtcRecord()),
                              RtcValue::ByteString(AnsiString{"5.4.0.0"}),
                              RtcValue::ByteString(AnsiString{""}),
                              RtcValue::WideString("w"),
                              RtcValue::Boolean(false),
                              RtcValue::Boolean(true),
                              RtcValue::Integer(-1),
                              NestedRecord(16)};
  for (const auto& a : answers)
    for (bool compressed : {false, true}) {
      const auto back = DecodeAnswer(EncodeAnswer(a, {"s1", compressed}));
      EXPECT_EQ(back.answer, a) << KindName(a.Kind());
      EXPECT_EQ(back.envelope.sessionId, "s1");
    }
}

TEST(Encoding, CompressionShrinksRepetitiveBodies) {
  std::string xml;
  for (int i = 0; i < 5000; ++i) xml += "<User Name=\"user" + std::to_string(i) + "\" AllowSFTP=\"True\"/>\n";
  const RtcValue v = RtcValue::ByteString(AnsiString{xml});
  const auto plain = EncodeAnswer(v, {"", false});
  const auto packed = EncodeAnswer(v, {"", true});
  EXPECT_GT(plain.size(), xml.size());
  EXPECT_LT(packed.size() * 5, plain.size());
}

TEST(Encoding, EncoderRefusesWhatPeersWouldReject) {
  const auto sends = [](auto&& f) {
    try {
      f();
    } catch (const MgmtError&) {
      return false;
    }
    return true;
  };
  EXPECT_FALSE(sends([] { EncodeCall(RtcCall(""), {}); }));
  EXPECT_FALSE(sends([] { EncodeCall(RtcCall(std::string(256, 'n')), {}); }));
  EXPECT_TRUE(sends([] { EncodeCall(RtcCall(std::string(255, 'n')), {}); }));
  EXPECT_FALSE(sends([] { EncodeCall(RtcCall("f").SetInteger("", 1), {}); }));
  EXPECT_FALSE(sends([] { EncodeCall(RtcCall("f").SetWideString("p", "\xC3"), {}); }));
  EXPECT_FALSE(sends([] { EncodeCall(RtcCall("f"), {"has space", false}); }));
  EXPECT_FALSE(sends([] { EncodeCall(RtcCall("f"), {std::string(65, 'a'), false}); }));
  EXPECT_FALSE(sends([] { EncodeAnswer(RtcValue::Exception("\xFF"), {}); }));
  // Only wide strings, byte strings, integers and Booleans are parameters.
  EXPECT_FALSE(sends([] { RtcCall("f").Set("p", RtcValue::Null()); }));
  EXPECT_FALSE(sends([] { RtcCall("f").Set("p", RtcValue::Record({})); }));
}

TEST(Encoding, MalformedMessagesAreRejectedWithTheirReason) {
  const std::string okCall = Name("GetConf") + U16(0);
  const std::string intParam = Name("Bits") + Kind(RtcKind::Integer) + U32(1);
  const std::string packedBody = Deflate(okCall);
  std::string deep = Kind(RtcKind::Integer) + U32(0);
  for (int i = 0; i < 17; ++i) deep = Kind(RtcKind::Record) + U32(1) + Name("r") + deep;

  struct Case {
    const char* what;
    std::string msg;
    bool isCall;
    const char* reason;
  };
  const Case cases[] = {
      {"empty input", "", true, "truncated header"},
      {"bad magic", "XRTC" + CallMsg(okCall).substr(4), true, "bad magic"},
      {"version 2", CallMsg(okCall).replace(4, 1, "\x02"), true, "unsupported version"},
      {"answer where a call is due", AnswerMsg(Kind(RtcKind::Null)), true, "not a call"},
      {"call where an answer is due", CallMsg(okCall), false, "not an answer"},
      {"unknown flag", Frame(1, okCall, 0x02), true, "unknown flags"},
      {"session id too long", Frame(1, okCall, 0, std::string(65, 'a')), true, "session id too long"},
      {"session id with a blank", Frame(1, okCall, 0, "a b"), true, "invalid characters"},
      {"header cut short", CallMsg(okCall).substr(0, 10), true, "truncated header"},
      {"body cut short", CallMsg(okCall).substr(0, CallMsg(okCall).size() - 1), true, "body length"},
      {"bytes after the body", CallMsg(okCall) + "x", true, "body length"},
      {"plain length differs", Frame(1, okCall, 0, "", 3), true, "plain length differs"},
      {"compressed garbage", Frame(1, "not zlib at all", 1, "", 9), true, "corrupt"},
      {"compressed, size too small", Frame(1, packedBody, 1, "", okCall.size() - 1), true, "corrupt"},
      {"compressed, size too large", Frame(1, packedBody, 1, "", okCall.size() + 1), true, "corrupt"},
      {"compression bomb claim", Frame(1, packedBody, 1, "", 60u << 20), true, "impossible compression"},
      {"plain size over the limit", Frame(1, packedBody, 1, "", 65u << 20), true, "body too large"},
      {"empty function name", CallMsg(Name("") + U16(0)), true, "empty function name"},
      {"function name not UTF-8", CallMsg(Name("Get\xC0\x80") + U16(0)), true, "not UTF-8"},
      {"more parameters than present", CallMsg(Name("f") + U16(2) + intParam), true, "truncated"},
      {"duplicate parameter", CallMsg(Name("f") + U16(2) + intParam + intParam), true, "duplicate parameter"},
      {"record parameter", CallMsg(Name("f") + U16(1) + Name("p") + Kind(RtcKind::Record) + U32(0)), true,
       "parameter of kind 5"},
      {"null parameter", CallMsg(Name("f") + U16(1) + Name("p") + Kind(RtcKind::Null)), true, "parameter of kind 0"},
      {"unknown kind", CallMsg(Name("f") + U16(1) + Name("p") + "\x07"), true, "parameter of kind 7"},
      {"Boolean 2", CallMsg(Name("f") + U16(1) + Name("p") + Kind(RtcKind::Boolean) + "\x02"), true,
       "Boolean other than 0 or 1"},
      {"integer cut short", CallMsg(Name("f") + U16(1) + Name("p") + Kind(RtcKind::Integer) + std::string(2, '\0')), true,
       "truncated integer"},
      {"string longer than the body", CallMsg(Name("f") + U16(1) + Name("p") + Kind(RtcKind::String) + U32(99)), true,
       "truncated byte string"},
      {"bytes after the call", CallMsg(okCall + "z"), true, "trailing bytes"},
      {"unknown answer kind", AnswerMsg("\x04"), false, "unknown value kind 4"},
      {"overlong UTF-8", AnswerMsg(Text(RtcKind::WideString, "\xC0\xAF")), false, "not UTF-8"},
      {"UTF-16 surrogate", AnswerMsg(Text(RtcKind::WideString, "\xED\xA0\x80")), false, "not UTF-8"},
      {"beyond U+10FFFF", AnswerMsg(Text(RtcKind::Exception, "\xF4\x90\x80\x80")), false, "not UTF-8"},
      {"cut UTF-8 sequence", AnswerMsg(Text(RtcKind::WideString, "ab\xE2\x82")), false, "not UTF-8"},
      {"duplicate field",
       AnswerMsg(Kind(RtcKind::Record) + U32(2) + Name("a") + Kind(RtcKind::Null) + Name("a") + Kind(RtcKind::Null)),
       false, "duplicate field"},
      {"exception inside a record", AnswerMsg(Kind(RtcKind::Record) + U32(1) + Name("a") + Text(RtcKind::Exception, "x")),
       false, "exception inside a record"},
      {"records nested too deeply", AnswerMsg(deep), false, "nested too deeply"},
      {"field count larger than the message", AnswerMsg(Kind(RtcKind::Record) + U32(1000)), false,
       "field count larger"},
      {"field count over the limit", AnswerMsg(Kind(RtcKind::Record) + U32(0x7FFFFFFF)), false, "too many fields"},
      {"bytes after the answer", AnswerMsg(Kind(RtcKind::Null) + std::string(1, '\0')), false, "trailing bytes"},
  };
  for (const auto& c : cases) {
    try {
      if (c.isCall)
        DecodeCall(c.msg);
      else
        DecodeAnswer(c.msg);
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const DecodeError& e) {
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << c.what << ": " << e.what();
    }
  }
}

TEST(Encoding, LimitsAreEnforced) {
  RtcRecord wide;
  for (int i = 0; i < 100; ++i) wide.Set("f" + std::to_string(i), RtcValue::Integer(i));
  const auto msg = EncodeAnswer(RtcValue::Record(wide), {});

  DecodeLimits items;
  items.maxItems = 99;
  EXPECT_THROW(DecodeAnswer(msg, items), DecodeError);
  DecodeLimits values;
  values.maxValues = 100;  // the record itself counts too
  EXPECT_THROW(DecodeAnswer(msg, values), DecodeError);
  DecodeLimits size;
  size.maxMessageBytes = msg.size() - 1;
  EXPECT_THROW(DecodeAnswer(msg, size), DecodeError);
  DecodeLimits depth;
  depth.maxDepth = 3;
  EXPECT_NO_THROW(DecodeAnswer(EncodeAnswer(NestedRecord(3), {}), depth));
  EXPECT_THROW(DecodeAnswer(EncodeAnswer(NestedRecord(4), {}), depth), DecodeError);
  EXPECT_NO_THROW(DecodeAnswer(msg));
}

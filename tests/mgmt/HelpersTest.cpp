/*
 * Checks the management string helpers against tables of inputs and expected outputs, printing the
 * failing input. It covers MD5 of text taken in the ANSI code page, splitting at a character,
 * recognising unsigned numbers in decimal or dollar-prefixed hex, and splitting server text into
 * host and port.
 */
#include <gtest/gtest.h>

#include "mgmt/Helpers.h"
#include "platform/CodePage.h"

using namespace ward::mgmt;

TEST(MD5Hex, HashesTheAnsiBytes) {
  // Set first: the non-ASCII case below depends on the code page that turns the UTF-8 input into
  // bytes.
  ward::platform::SetAnsiCodePage("WINDOWS-1252");
  EXPECT_EQ(MD5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(MD5Hex("admin"), "21232f297a57a5a743894a0e4a801fc3");
  // "é" is hashed as the single byte E9, not as its two UTF-8 bytes.
  EXPECT_EQ(MD5Hex("\xC3\xA9"), "3406877694691ddd1dfb0aca54681407");
}

TEST(SplitAtChar, TakesTheHeadAndLeavesTheRest) {
  const struct { const char* in; char ch; const char* head; const char* rest; } cases[] = {
      {"host:22", ':', "host", "22"}, {"host", ':', "host", ""}, {":22", ':', "", "22"},
      {"a:b:c", ':', "a", "b:c"},     {"", ':', "", ""},         {"host:", ':', "host", ""}};
  for (const auto& c : cases) {
    // SplitAtChar edits its argument, so each case works on a fresh copy; t keeps what follows the
    // first ch, or becomes empty when ch is absent.
    std::string t = c.in;
    EXPECT_EQ(SplitAtChar(t, c.ch), c.head) << c.in;
    EXPECT_EQ(t, c.rest) << c.in;
  }
}

TEST(IsUnsignedNumber, AcceptsDecimalAndDollarHexWithinRange) {
  // Leading blanks pass and trailing ones fail; at most ten decimal digits are accepted, so eleven
  // digits fail even though their value is 1.
  const struct { const char* text; bool ok; } cases[] = {
      {"0", true},          {"4294967295", true}, {"4294967296", false}, {"  22", true},
      {"22 ", false},       {"", false},          {"   ", false},        {"-1", false},
      {"+1", false},        {"$FFFFFFFF", true},  {"$ffff", true},       {"$100000000", false},
      {"$", false},         {"0x10", false},      {"12a", false},       {"00000000001", false},
      {"0000000001", true}, {"\t7", true},        {"$0", true},         {"1.5", false}};
  for (const auto& c : cases) EXPECT_EQ(IsUnsignedNumber(c.text), c.ok) << '"' << c.text << '"';
  EXPECT_EQ(UnsignedNumberValue(" $1F"), 31u);
  EXPECT_EQ(UnsignedNumberValue("4294967295"), 4294967295u);
}

TEST(SplitServerText, PortOnlyWhenItIsANumber) {
  // A port that is not a valid unsigned number leaves the 44380 fallback; "$10" is hex and gives
  // 16.
  const struct { const char* text; const char* host; uint32_t port; } cases[] = {
      {"10.0.0.1:2222", "10.0.0.1", 2222}, {"server", "server", 44380},
      {"server:abc", "server", 44380},     {"server:", "server", 44380},
      {"server:$10", "server", 16},        {"server:99999999999", "server", 44380}};
  for (const auto& c : cases) {
    const auto hp = SplitServerText(c.text);
    EXPECT_EQ(hp.host, c.host) << c.text;
    EXPECT_EQ(hp.port, c.port) << c.text;
  }
}

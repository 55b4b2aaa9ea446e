// The user dialog's text forms: the address-list encoding both ways, the counters, the date values.
#include <gtest/gtest.h>

#include "console/users/UserTexts.h"

namespace ward::console {
namespace {

TEST(AddressList, EncodesAndDecodesItemsWithBlanksCommasAndQuotes) {
  struct Case {
    QStringList items;
    std::string text;
  } cases[] = {
      {{}, ""},
      {{"10.0.0.1"}, "10.0.0.1"},
      {{"10.0.0.1", "192.168.0.0/255.255.0.0"}, "10.0.0.1,192.168.0.0/255.255.0.0"},
      {{"a b"}, "\"a b\""},
      {{"a,b", "c"}, "\"a,b\",c"},
      {{"say \"hi\"", "x"}, "\"say \"\"hi\"\"\",x"},
      {{"\"", " "}, "\"\"\"\",\" \""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(EncodeAddressList(c.items), c.text);
    EXPECT_EQ(DecodeAddressList(c.text), c.items);
  }
}

// Texts from a server that do not split cleanly are read as well as they split.
TEST(AddressList, ReadsTextsThatDoNotSplitCleanly) {
  struct Case {
    std::string text;
    QStringList items;
  } cases[] = {
      {"\"unclosed, still here", {"unclosed, still here"}},
      {"\"a\"b,c", {"ab", "c"}},
      {",,a,,", {"a"}},
      {"\"", {}},
      {"a\"b", {"a\"b"}},
      {"\"\"\"", {"\""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(DecodeAddressList(c.text), c.items);
  }
}

TEST(UserTexts, CountersTrimmingAndDates) {
  EXPECT_EQ(CounterText(0, "FOLDER"), "NONE");
  EXPECT_EQ(CounterText(1, "FOLDER"), "1 FOLDER");
  EXPECT_EQ(CounterText(12, "KEY"), "12 KEYS");
  EXPECT_EQ(TrimBlanks(QStringLiteral("\t a b \r\n")), "a b");
  EXPECT_EQ(TrimBlanks(QStringLiteral(" \x01 ")), "");
  // 2 January 1900 at 18:00 is day 3.75; wall-clock values go back unchanged.
  const QDateTime when(QDate(1900, 1, 2), QTime(18, 0));
  EXPECT_DOUBLE_EQ(DateTimeToDays(when), 3.75);
  EXPECT_EQ(DaysToDateTime(3.75), when);
  const QDateTime later(QDate(2031, 7, 14), QTime(9, 30, 15));
  EXPECT_EQ(DaysToDateTime(DateTimeToDays(later)), later);
}

}  // namespace
}  // namespace ward::console

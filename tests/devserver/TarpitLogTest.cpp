#include <gtest/gtest.h>

#include <regex>

#include "TestUtil.h"
#include "devserver/LogBuffer.h"
#include "devserver/Tarpit.h"

using namespace ward::devserver;
using ward::devserver::test::AppendFile;
using ward::devserver::test::TempDir;
using ward::devserver::test::WriteFile;
using namespace std::chrono_literals;

namespace {

TEST(Tarpit, HoldsAnAddressAfterMaxTriesUntilTheDelayPasses) {
  auto now = std::chrono::steady_clock::time_point{};
  Tarpit t([&] { return now; });
  EXPECT_FALSE(t.RecordFailure("10.0.0.1", 3, 10));
  EXPECT_FALSE(t.RecordFailure("10.0.0.1", 3, 10));
  EXPECT_FALSE(t.IsHeld("10.0.0.1", 10));
  EXPECT_TRUE(t.RecordFailure("10.0.0.1", 3, 10));
  EXPECT_TRUE(t.IsHeld("10.0.0.1", 10));
  EXPECT_FALSE(t.IsHeld("10.0.0.2", 10));  // other addresses are not affected
  now += 9min + 59s;
  EXPECT_TRUE(t.IsHeld("10.0.0.1", 10));
  now += 1s;
  EXPECT_FALSE(t.IsHeld("10.0.0.1", 10));
  // Released addresses start counting afresh.
  EXPECT_FALSE(t.RecordFailure("10.0.0.1", 3, 10));

  // The largest delay the settings take still holds (about 4000 years).
  constexpr int kMaxDelay = 2147483647;
  EXPECT_TRUE(t.RecordFailure("10.0.0.3", 1, kMaxDelay));
  now += std::chrono::hours(24 * 365 * 100);
  EXPECT_TRUE(t.IsHeld("10.0.0.3", kMaxDelay));
}

TEST(Tarpit, ZeroDelayHoldsUntilEmptiedAndSuccessForgetsFailures) {
  auto now = std::chrono::steady_clock::time_point{};
  Tarpit t([&] { return now; });
  EXPECT_FALSE(t.RecordFailure("a", 2, 0));
  t.RecordSuccess("a");
  EXPECT_FALSE(t.RecordFailure("a", 2, 0));  // the count started again
  EXPECT_TRUE(t.RecordFailure("a", 2, 0));
  EXPECT_TRUE(t.RecordFailure("b", 1, 0));
  now += std::chrono::hours(24 * 365);
  t.RecordSuccess("a");  // a success cannot lift a hold
  EXPECT_TRUE(t.IsHeld("a", 0));
  EXPECT_EQ(t.Empty(), 2u);
  EXPECT_FALSE(t.IsHeld("a", 0));
  EXPECT_FALSE(t.IsHeld("b", 0));
}

TEST(LogBuffer, EachReaderGetsTheLinesSinceItsPreviousRead) {
  LogBuffer log(3);
  uint64_t a = log.End();
  log.Add("one");
  uint64_t b = log.End();
  log.Add("two\r\n{230} forged");  // a break inside a line cannot start a new one
  EXPECT_EQ(log.Since(a), "one\r\ntwo  {230} forged\r\n");
  EXPECT_EQ(log.Since(a), "");
  log.Add("three");
  log.Add("four");  // "one" falls out of the buffer
  EXPECT_EQ(log.Since(b), "two  {230} forged\r\nthree\r\nfour\r\n");
  uint64_t old = 0;
  EXPECT_EQ(log.Since(old), "two  {230} forged\r\nthree\r\nfour\r\n");
  EXPECT_EQ(old, 4u);

  log.Log(230, "Administrator logged in from 127.0.0.1");
  const std::string line = log.Since(old);
  EXPECT_TRUE(std::regex_match(
      line,
      std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \{230\} Administrator logged in from 127\.0\.0\.1\r\n)")))
      << line;
}

TEST(LogFeed, FollowsNewCompleteLinesOfAFile) {
  TempDir tmp;
  const auto file = tmp.path / "server.log";
  WriteFile(file, "old line\r\n");
  LogBuffer log;
  uint64_t cur = log.End();
  LogFeed feed(file, log, std::chrono::hours(1));  // polled by hand below
  feed.PollOnce();
  EXPECT_EQ(log.Since(cur), "");  // what was there before is history

  AppendFile(file, "a {230} x\r\nb\nc");
  feed.PollOnce();
  EXPECT_EQ(log.Since(cur), "a {230} x\r\nb\r\n");
  AppendFile(file, "\nd\r");
  feed.PollOnce();
  AppendFile(file, "\ne\n");  // the CR LF split over two reads is one break
  feed.PollOnce();
  EXPECT_EQ(log.Since(cur), "c\r\nd\r\ne\r\n");

  WriteFile(file, "new\n");  // replaced by a shorter file: read from its start
  feed.PollOnce();
  EXPECT_EQ(log.Since(cur), "new\r\n");
}

}  // namespace

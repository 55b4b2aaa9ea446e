// The check every console dialog runs on typed texts before it stores them.
#include <gtest/gtest.h>

#include "console/TextCheck.h"
#include "gui/testing/RecordingMessages.h"

namespace ward::console::test {
namespace {

// Tab, carriage return and line feed are expected to pass here, so the check does not refuse every
// character below a blank; a NUL, a bell, an escape and U+FFFF are refused.
TEST(ConsoleTextCheck, RefusesControlCharactersWithOneWarningNamingTheField) {
  const struct {
    QString text;
    bool storable;
  } cases[] = {
      {QStringLiteral("C:\\Users\\alice"), true},
      {QStringLiteral("tab\there, line\r\nbreaks"), true},
      {QString::fromUtf8("\xC5\x81ukasz"), true},
      {QString(QChar(0)) + QStringLiteral("x"), false},
      {QStringLiteral("bell\a"), false},
      {QStringLiteral("esc\x1B[0m"), false},
      {QString(QChar(0xFFFF)), false},
  };
  for (const auto& c : cases) {
    // Each case gets its own recorder, so the count of exactly one warning covers only that case's
    // messages.
    gui::testing::RecordingMessages messages;
    EXPECT_EQ(CheckStorableText(messages, QStringLiteral("Home Directory"), c.text), c.storable)
        << c.text.toStdString();
    if (c.storable) {
      EXPECT_TRUE(messages.shown.empty());
    } else {
      ASSERT_EQ(messages.shown.size(), 1u);
      EXPECT_EQ(messages.shown[0].kind, gui::testing::TMessageKind::Warning);
      // The warning has to quote the field name the check was given, in double quotes.
      EXPECT_TRUE(messages.shown[0].text.contains(QStringLiteral("\"Home Directory\"")))
          << messages.shown[0].text.toStdString();
    }
  }
}

}  // namespace
}  // namespace ward::console::test

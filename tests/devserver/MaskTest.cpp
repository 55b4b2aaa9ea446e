/*
 * Checks that a five-character file mask and a four-character directory mask each set their own
 * permission flags, and that a malformed mask returns false and leaves every flag unchanged. Flags
 * writes the nine permission getters as a string of '1' and '0', file flags first, so a single
 * comparison checks all nine flags.
 */
#include <gtest/gtest.h>

#include "devserver/CliFunctions.h"

using namespace ward;

namespace {

std::string Flags(const model::TPermissions& p) {
  std::string s;
  for (bool b : {p.canGetFile(), p.canPutFile(), p.canDelFile(), p.canModFile(), p.canRenFile(),
                 p.canListDir(), p.canMakeDir(), p.canDelDir(), p.canRenDir()})
    s += b ? '1' : '0';
  return s;
}

TEST(Masks, EachCharacterSetsItsOwnFlagInOrder) {
  const struct {
    const char* file;
    const char* dir;
    const char* flags;
  } cases[] = {
      {"10000", "0000", "100000000"}, {"01000", "0000", "010000000"}, {"00100", "0000", "001000000"},
      {"00010", "0000", "000100000"}, {"00001", "0000", "000010000"}, {"00000", "1000", "000001000"},
      {"00000", "0100", "000000100"}, {"00000", "0010", "000000010"}, {"00000", "0001", "000000001"},
      {"11111", "1111", "111111111"},
  };
  // Each case builds a fresh default TPermissions, so a flag set by one case cannot carry into the
  // next; the all-ones row checks that the two masks together reach all nine positions.
  for (const auto& c : cases) {
    model::TPermissions p;
    ASSERT_TRUE(devserver::ApplyFileMask(c.file, p));
    ASSERT_TRUE(devserver::ApplyDirMask(c.dir, p));
    EXPECT_EQ(Flags(p), c.flags) << c.file << " " << c.dir;
  }
}

TEST(Masks, MalformedMasksChangeNothing) {
  model::TPermissions p;
  ASSERT_TRUE(devserver::ApplyFileMask("10101", p));
  ASSERT_TRUE(devserver::ApplyDirMask("0101", p));
  for (const char* bad : {"", "1010", "101011", "1010x", "1 101", "yes11",
                          "\xEF\xBC\x92"
                          "0101"})
    EXPECT_FALSE(devserver::ApplyFileMask(bad, p)) << bad;
  for (const char* bad : {"", "101", "10101", "10x1", "1 01", "-101"})
    EXPECT_FALSE(devserver::ApplyDirMask(bad, p)) << bad;
  // The expected string is the file mask 10101 followed by the directory mask 0101, so it shows
  // that none of the rejected calls changed a flag.
  EXPECT_EQ(Flags(p), "101010101");
}

}  // namespace

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/AppData.h"
#include "platform/CodePage.h"
#include "platform/Digest.h"
#include "platform/FileIO.h"
#include "tests/common/TempDir.h"

using namespace ward::platform;
namespace fs = std::filesystem;

namespace {

using ::ward::test::TempDir;

}  // namespace

TEST(CodePage, RoundTripsWindows1252AndReplacesWhatItCannotHold) {
  SetAnsiCodePage("WINDOWS-1252");
  EXPECT_EQ(Utf8ToAnsi("caf\xC3\xA9 \xE2\x82\xAC").bytes, "caf\xE9 \x80");  // é, €
  EXPECT_EQ(AnsiToUtf8(std::string_view("caf\xE9 \x80")), "caf\xC3\xA9 \xE2\x82\xAC");
  // Greek alpha and an emoji are not in the code page: each becomes one "?".
  EXPECT_EQ(Utf8ToAnsi("a\xCE\xB1"
                       "b\xF0\x9F\x98\x80"
                       "c")
                .bytes,
            "a?b?c");
  // Broken UTF-8 does not stop the conversion.
  EXPECT_EQ(Utf8ToAnsi("x\xC3").bytes, "x?");
  EXPECT_EQ(Utf8ToAnsi("").bytes, "");
}

// The five bytes Windows-1252 leaves undefined map to the C1 controls of the same value and back, so
// that every byte value survives a round trip; other code pages keep U+FFFD for a byte without mapping.
TEST(CodePage, EveryWindows1252ByteRoundTrips) {
  for (const char* name : {"WINDOWS-1252", "cp1252"}) {
    SetAnsiCodePage(name);
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    const std::string utf8 = AnsiToUtf8(all);
    EXPECT_EQ(Utf8ToAnsi(utf8).bytes, all) << name;
    EXPECT_EQ(Utf8ToAnsiXml(utf8).bytes, all) << name;
    for (unsigned char b : {0x81, 0x8D, 0x8F, 0x90, 0x9D})
      EXPECT_EQ(AnsiToUtf8(std::string(1, static_cast<char>(b))),
                std::string({'\xC2', static_cast<char>(b)}));
  }
  SetAnsiCodePage("WINDOWS-1251");  // 0x98 is undefined there; Windows maps no C1 control for it
  EXPECT_EQ(AnsiToUtf8(std::string_view("\x98")), "\xEF\xBF\xBD");
  EXPECT_EQ(Utf8ToAnsi("\xC2\x81").bytes, "?");  // 0x81 is a letter in 1251, not U+0081
  SetAnsiCodePage("WINDOWS-1252");
}

// Documents keep what the code page cannot hold as character references; other texts take "?".
TEST(CodePage, DocumentsWriteCharacterReferences) {
  SetAnsiCodePage("WINDOWS-1252");
  const struct {
    const char* utf8;
    const char* xml;
    const char* plain;
  } cases[] = {
      {"\xC5\x81ukasz", "&#321;ukasz", "?ukasz"},
      {"a\xCE\xB1"
       "b\xF0\x9F\x98\x80"
       "c\xE2\x82\xAC",
       "a&#945;b&#128512;c\x80", "a?b?c\x80"},
      {"\xE5\xB1\xB1", "&#23665;", "?"},
      {"x\xC3", "x?", "x?"},                      // broken UTF-8 has no character to refer to
      {"\xEF\x8D<b\xF0\x9F>", "?<b?>", "?<b?>"},  // and takes nothing after it along
      {"\xED\xA0\x80", "?", "?"},                 // nor has an encoded surrogate
      {"plain", "plain", "plain"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8ToAnsiXml(c.utf8).bytes, c.xml) << c.utf8;
    EXPECT_EQ(Utf8ToAnsi(c.utf8).bytes, c.plain) << c.utf8;
  }
}

TEST(CodePage, IsASettingForTheProcess) {
  SetAnsiCodePage("WINDOWS-1251");
  EXPECT_EQ(Utf8ToAnsi("\xD0\x96").bytes, "\xC6");  // Cyrillic Zhe
  SetAnsiCodePage("WINDOWS-1252");
  EXPECT_EQ(Utf8ToAnsi("\xD0\x96").bytes, "?");
}

TEST(Digest, KnownValues) {
  EXPECT_EQ(Md5HexOfBytes(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(Md5HexOfBytes("abc"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(HexLower(Sha1("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(RandomBytes(4).size(), 4u);
  EXPECT_NE(RandomBytes(16), RandomBytes(16));
}

TEST(Base64, EncodesAndDecodesAndRefusesBrokenText) {
  const struct {
    const char* plain;
    const char* b64;
  } cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}};
  for (const auto& c : cases) {
    EXPECT_EQ(Base64Encode(c.plain), c.b64);
    std::string out;
    ASSERT_TRUE(Base64Decode(c.b64, out)) << c.b64;
    EXPECT_EQ(out, c.plain);
  }
  std::string out;
  EXPECT_TRUE(Base64Decode(" Zm9v\r\n\tYmFy ", out));
  EXPECT_EQ(out, "foobar");
  for (const char* bad : {"Zm9", "Zm=v", "Z===", "Zm9v!", "Zg==Zg==", "=", "Zg="}) {
    EXPECT_FALSE(Base64Decode(bad, out)) << bad;
  }
}

TEST(FileIO, WholeFileWriteReplacesAndAppendCreates) {
  TempDir d;
  const auto f = d.path / "a.txt";
  EXPECT_EQ(ReadWholeFile(f), std::nullopt);
  WriteWholeFile(f, "first version, longer");
  WriteWholeFile(f, "second");
  EXPECT_EQ(ReadWholeFile(f), "second");
  AppendToFile(f, "+more");
  EXPECT_EQ(ReadWholeFile(f), "second+more");
  AppendToFile(d.path / "new.log", "x");
  EXPECT_EQ(ReadWholeFile(d.path / "new.log"), "x");
  // No temporary files are left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(d.path), fs::directory_iterator()), 2);
}

TEST(FileIO, AppendToUnopenableFileWritesNothingAndDoesNotThrow) {
  TempDir d;
  EXPECT_NO_THROW(AppendToFile(d.path / "missing-dir" / "x.log", "x"));
  EXPECT_FALSE(fs::exists(d.path / "missing-dir"));
}

TEST(FileIO, InterruptedWriteLeavesTheOldFileWhole) {
  TempDir d;
  const auto f = d.path / "conf.xml";
  WriteWholeFile(f, "old content");
  SetBeforeRenameHookForTests([](const fs::path&) { throw std::runtime_error("power cut"); });
  EXPECT_THROW(WriteWholeFile(f, "new content"), std::runtime_error);
  SetBeforeRenameHookForTests(nullptr);
  EXPECT_EQ(ReadWholeFile(f), "old content");
  EXPECT_EQ(std::distance(fs::directory_iterator(d.path), fs::directory_iterator()), 1);
}

TEST(FileIO, WriteIntoMissingFolderThrowsNamingTheFile) {
  TempDir d;
  try {
    WriteWholeFile(d.path / "nope" / "f.xml", "x");
    FAIL() << "no error";
  } catch (const FileError& e) {
    EXPECT_NE(std::string(e.what()).find("f.xml"), std::string::npos);
  }
}

TEST(AppData, FollowsTheEnvironment) {
  setenv("WARDMERE_COMMON_APPDATA", "/tmp/some-place", 1);
  EXPECT_EQ(WardmereDataDir(), fs::path("/tmp/some-place/Wardmere"));
  unsetenv("WARDMERE_COMMON_APPDATA");
  // The folder is a setting: a settings file of the person running the tests must not count here.
  setenv("WARDMERE_SETTINGS_FILE", "/nonexistent/wardmere.conf", 1);
  EXPECT_EQ(CommonAppDataDir(), fs::path("/var/lib"));
  unsetenv("WARDMERE_SETTINGS_FILE");
}

TEST(FileIO, OwnerOnlyWriteLeavesTheFileToItsOwner) {
  TempDir dir;
  const fs::path fresh = dir.path / "new.key", replaced = dir.path / "old.key";
  { std::ofstream(replaced) << "old"; }
  ::chmod(replaced.c_str(), 0644);
  for (const fs::path& p : {fresh, replaced}) {
    WriteWholeFileOwnerOnly(p, "secret");
    struct stat st {};
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << p;
    EXPECT_EQ(ReadWholeFile(p), "secret");
  }
}

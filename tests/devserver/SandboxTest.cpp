#include "devserver/Sandbox.h"

#include <gtest/gtest.h>

#include "TestUtil.h"
#include "platform/FileIO.h"

using namespace ward::devserver;
using ward::devserver::test::ReadFile;
using ward::devserver::test::TempDir;
using ward::devserver::test::WriteFile;
namespace fs = std::filesystem;

namespace {

// root/C with a small tree, root/D, root/E a link to a folder outside (not a drive), and links from
// inside C: to outside and to elsewhere inside.
class SandboxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = tmp.path / "sandbox";
    outside = tmp.path / "outside";
    fs::create_directories(root / "C" / "ProgramData" / "Wardmere");
    fs::create_directories(root / "C" / "Users" / "alice" / "Sub");
    fs::create_directories(root / "D" / "data");
    WriteFile(root / "C" / "Users" / "alice" / "notes.txt", "n");
    WriteFile(root / "C" / "Users" / "alice" / "Report.PDF", "r");
    WriteFile(outside / "secret.txt", "s");
    fs::create_directory_symlink(outside, root / "E");
    fs::create_directory_symlink(outside, root / "C" / "out");
    fs::create_symlink(outside / "secret.txt", root / "C" / "Users" / "alice" / "escape.txt");
    fs::create_directory_symlink(root / "C" / "Users", root / "C" / "inlink");
    fs::create_directory_symlink("../..", root / "C" / "Users" / "up");
  }
  TempDir tmp;
  fs::path root, outside;
};

TEST_F(SandboxTest, EveryEscapeAttemptIsRefused) {
  const std::string attempts[] = {
      "C:\\..\\..\\etc",
      "C:/../",
      "C:\\Users\\..\\..\\",
      "C:\\Users\\..",
      "%PROGDATA%\\..\\..\\..\\..",
      "..\\C",
      "/etc/passwd",
      "\\\\server\\share\\x",
      "\\\\?\\C:\\",
      "\\\\.\\C:\\",
      "//?/C:/",
      "\\Windows",
      "C:Users",
      "Z:\\",
      "E:\\",       // a drive folder that is a link
      "C:\\out\\",  // folder link leading out
      "C:\\OUT\\secret.txt",
      "C:\\Users\\alice\\escape.txt",  // file link leading out
      "C:\\Users\\up\\",               // relative link climbing out
      "C:\\CON",
      "C:\\Users\\nul.txt",
      "C:\\Users\\com1",
      "C:\\Users\\LPT\xC2\xB9",
      "C:\\Users\\alice\\notes.txt:hidden",
      "C:\\Users\\alice\\notes.txt::$DATA",
      std::string("C:\\Users\0\\alice", 15),
      "C:\\Users\\...\\",
      "C:\\Users. \\",
      "C:\\ProgramData ",  // a blank at the end is part of the name, not trimmed
      " C:\\",
      "C:\\Users\\alice\\<x>",
      "C:\\Users\\\x01",
      "C:\\\xFF\xFE",
      "C:\\" + std::string(40000, 'a'),
  };
  Sandbox sb(root);
  for (const auto& p : attempts) {
    EXPECT_THROW(sb.Browse(p, "*"), SandboxError) << "path: " << p;
    EXPECT_THROW(sb.ResolveForCreate(p + "\\new.txt"), SandboxError) << "path: " << p;
  }
  // Safe paths that name no folder: nothing can be created under them, and Browse lists the nearest
  // folder that exists instead of failing.
  std::string deep = "c:\\users\\ALICE";
  for (int i = 0; i < 10000; ++i) deep += "\\ab";  // just under the length limit
  const struct {
    std::string path;
    const char* listed;
  } missing[] = {
      {"C:\\Users\\alice\\notes.txt\\", "C:\\Users\\alice\\"},
      {"C:\\Nowhere\\", "C:\\"},
      {"%PROGDATA%\\gone\\deeper", "C:\\ProgramData\\Wardmere\\"},
      {deep, "C:\\Users\\alice\\"},  // once took seconds: the walk up parsed the path per component
  };
  for (const auto& m : missing) {
    EXPECT_THROW(sb.ResolveForCreate(m.path + "\\new.txt"), SandboxError) << m.path;
    EXPECT_EQ(sb.Browse(m.path, "*").realpath, m.listed) << m.path;
  }
}

TEST_F(SandboxTest, BrowsesDrivesFoldersAndFilesAsWindowsPaths) {
  Sandbox sb(root);
  auto drives = sb.Browse("%drives%", "*");
  EXPECT_EQ(drives.realpath, "%DRIVES%");
  EXPECT_EQ(drives.drives, "C:\\,D:\\");
  EXPECT_EQ(drives.folders, "");

  auto start = sb.Browse("", "*");
  EXPECT_EQ(start.realpath, "C:\\ProgramData\\Wardmere\\");
  EXPECT_EQ(sb.Browse("%PROGDATA%", "").realpath, start.realpath);

  auto croot = sb.Browse("c:", "*");
  EXPECT_EQ(croot.realpath, "C:\\");
  EXPECT_EQ(croot.drives, "");
  // "out" leads outside and is not listed; "inlink" stays inside and is.
  EXPECT_EQ(croot.folders, "C:\\inlink\r\nC:\\ProgramData\r\nC:\\Users");

  // Mixed case, forward slashes, doubled separators and "." find the stored names.
  auto alice = sb.Browse("c:/USERS//Alice/./", "*");
  EXPECT_EQ(alice.realpath, "C:\\Users\\alice\\");
  EXPECT_EQ(alice.folders, "C:\\Users\\alice\\Sub");
  EXPECT_EQ(alice.files, "C:\\Users\\alice\\notes.txt\r\nC:\\Users\\alice\\Report.PDF");
  EXPECT_EQ(sb.Browse("C:\\Users\\alice", "*.TXT").files, "C:\\Users\\alice\\notes.txt");
  EXPECT_EQ(sb.Browse("C:\\Users\\alice", "*.doc").files, "");

  EXPECT_EQ(sb.Browse("C:\\inlink\\alice\\", "*.pdf").files, "C:\\inlink\\alice\\Report.PDF");
}

TEST_F(SandboxTest, ResolvesFilesToCreateOnlyInExistingFolders) {
  Sandbox sb(root);
  auto r = sb.ResolveForCreate("c:\\users\\alice\\new.ppk");
  EXPECT_FALSE(r.exists);
  EXPECT_EQ(r.windows, "C:\\Users\\alice\\new.ppk");
  EXPECT_EQ(r.host, fs::canonical(root) / "C" / "Users" / "alice" / "new.ppk");

  auto existing = sb.ResolveForCreate("C:\\Users\\alice\\NOTES.txt");
  EXPECT_TRUE(existing.exists);
  EXPECT_EQ(existing.windows, "C:\\Users\\alice\\notes.txt");

  EXPECT_THROW(sb.ResolveForCreate("C:\\Users\\alice"), SandboxError);      // a folder
  EXPECT_THROW(sb.ResolveForCreate("C:\\"), SandboxError);                  // no name
  EXPECT_THROW(sb.ResolveForCreate("C:\\NoSuchDir\\k.ppk"), SandboxError);  // no folder
}

// What a walk found is used through the folder handle it ended at: a folder swapped for a link to
// the outside after the walk redirects neither the read nor the write.
TEST_F(SandboxTest, ReadsAndWritesGoThroughTheHandleNotTheName) {
  Sandbox sb(root);
  const fs::path alice = root / "C" / "Users" / "alice";
  const auto target = sb.ResolveForCreate("C:\\Users\\alice\\new.key");
  const auto notes = sb.Resolve("C:\\Users\\alice\\notes.txt");
  fs::rename(alice, root / "C" / "Users" / "moved");
  fs::create_directory_symlink(outside, alice);
  WriteFile(outside / "notes.txt", "outside");

  Sandbox::WriteFile(target, "key", false);
  EXPECT_FALSE(fs::exists(outside / "new.key"));
  EXPECT_EQ(ReadFile(root / "C" / "Users" / "moved" / "new.key"), "key");
  EXPECT_EQ(fs::status(root / "C" / "Users" / "moved" / "new.key").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(Sandbox::ReadFile(notes, 100), "n");
  // Never over an existing file when asked not to, and nothing left behind.
  EXPECT_THROW(Sandbox::WriteFile(target, "other", false), ward::platform::FileError);
  EXPECT_EQ(ReadFile(root / "C" / "Users" / "moved" / "new.key"), "key");
  EXPECT_EQ(std::distance(fs::directory_iterator(root / "C" / "Users" / "moved"), fs::directory_iterator()),
            5);

  // A file swapped for a link after the walk is not read through it; nor is a file over the limit.
  fs::remove(root / "C" / "Users" / "moved" / "notes.txt");
  fs::create_symlink(outside / "secret.txt", root / "C" / "Users" / "moved" / "notes.txt");
  EXPECT_THROW(Sandbox::ReadFile(notes, 100), SandboxError);
  EXPECT_THROW(Sandbox::ReadFile(sb.Resolve("C:\\Users\\moved\\Report.PDF"), 0), SandboxError);
}

// Links that stay inside the drive are followed, relative or absolute, also in files to write; ".."
// in a link target may climb up to the drive folder and no further.
TEST_F(SandboxTest, LinksInsideTheDriveAreFollowedBeneathIt) {
  const fs::path c = root / "C";
  fs::create_symlink("../../alice/notes.txt", c / "Users" / "alice" / "Sub" / "rel.txt");
  fs::create_directory_symlink(fs::canonical(c) / "Users" / "alice", c / "abs");
  fs::create_directory_symlink("..", c / "Users" / "alice" / "Sub" / "up");
  fs::create_symlink("nowhere", c / "dangling");
  Sandbox sb(root);
  EXPECT_EQ(Sandbox::ReadFile(sb.Resolve("C:\\Users\\alice\\Sub\\rel.txt"), 10), "n");
  EXPECT_EQ(sb.Browse("C:\\abs\\Sub\\up\\", "*.txt").files, "C:\\abs\\Sub\\up\\notes.txt");
  const auto viaLink = sb.ResolveForCreate("C:\\abs\\made.txt");
  Sandbox::WriteFile(viaLink, "m", true);
  EXPECT_EQ(ReadFile(c / "Users" / "alice" / "made.txt"), "m");
  EXPECT_THROW(sb.Resolve("C:\\dangling"), SandboxError);
  EXPECT_EQ(sb.Browse("C:\\", "*").files, "");  // the dangling link is not listed
}

TEST(MatchesFilter, WindowsWildcards) {
  const std::string longName(5000, 'a');  // backtracking must stay bounded
  const struct {
    const char* name;
    const char* filter;
    bool match;
  } cases[] = {
      {"a.txt", "*.txt", true},
      {"A.TXT", "*.txt", true},
      {"a.txt", "*.log; *.txt", true},
      {"a.txt", "*.log", false},
      {"noext", "*.*", true},
      {"abc", "a?c", true},
      {"abdc", "a?c", false},
      {"anything", "", true},
      {"x", " ; ", true},
      {"key.ppk", "key*", true},
      {"ab", "a*b*", true},
      {"ba", "a*", false},
      {longName.c_str(), "*a*a*a*a*a*a*a*c", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MatchesFilter(c.name, c.filter), c.match) << c.name << " / " << c.filter;
}

}  // namespace

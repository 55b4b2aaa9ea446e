/*
 * Tests the upgrader that brings configuration files older than generation five up to generation
 * five by storing a hash of the administrative password. Each test writes a configuration into a
 * fresh temporary folder and points a TConfigUpgrader at it. The upgrader is then driven in one of
 * three ways: directly through NeedsUpgrade and Upgrade, through StartUpgrade with a
 * RecordingMessages sink, or through the TUpgradeForm window; the last test runs the wardmigrate
 * program as a child process. The checks cover which generations are upgraded, the stored hash and
 * generation, byte-for-byte preservation of every other line, and that a failed read or save
 * leaves the file and its folder as they were.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "gui/Accessibility.h"
#include "gui/RichText.h"
#include "gui/testing/RecordingMessages.h"
#include "migrate/UUpgrade.h"
#include "migrate/Upgrader.h"
#include "platform/CodePage.h"
#include "platform/Digest.h"
#include "platform/FileIO.h"
#include "tests/common/TempDir.h"

using namespace ward::migrate;
using ward::gui::testing::RecordingMessages;
using ward::gui::testing::TMessageKind;
namespace fs = std::filesystem;

namespace {

// Adds the path of the configuration file, which sits in a Wardmere subfolder of the temporary
// folder.
struct TempDir : ::ward::test::TempDir {
  fs::path Config() const { return path / "Wardmere" / "sshdconf.xml"; }
};

// Reads the whole file as raw bytes, so CRLF line ends and code-page bytes reach the comparisons
// unchanged.
std::string Read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Creates the parent folders first, since the Wardmere subfolder does not exist in a fresh
// temporary folder; the bytes are written in binary mode exactly as given.
void Write(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

// Fixtures are read from the migrate folder under the directory that WARD_TEST_DATA names.
std::string Fixture(const char* name) {
  return Read(fs::path(WARD_TEST_DATA) / "migrate" / name);
}

// Wraps child lines in the XML declaration and the SSHDConfig root with CRLF line ends, the layout
// that later byte-for-byte comparisons expect.
std::string Doc(const std::string& children) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<SSHDConfig>\r\n" + children + "</SSHDConfig>\r\n";
}

// Replaces only the first occurrence; a missing anchor is reported as a test failure and the
// string comes back unchanged, so an expectation built from it fails visibly too.
std::string Replace(std::string s, const std::string& from, const std::string& to) {
  const auto at = s.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) s.replace(at, from.size(), to);
  return s;
}

// Files left in the folder besides the configuration (for example a temporary file of a failed save).
std::vector<fs::path> OtherFiles(const fs::path& dir) {
  // Only the top level is listed, and every entry except the configuration counts, folders
  // included.
  std::vector<fs::path> other;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename() != "sshdconf.xml") other.push_back(e.path());
  return other;
}

class Migrate : public ::testing::Test {
 protected:
  // Every test runs under the Windows-1252 code page, which decides the bytes that non-ASCII
  // passwords are hashed over and how files are converted.
  void SetUp() override { ward::platform::SetAnsiCodePage("WINDOWS-1252"); }
};

}  // namespace

// Only a generation below five, or a file with no generation element at all, makes StartUpgrade
// answer Ask; a missing file or generation five and above gives Nothing.
TEST_F(Migrate, OnlyFilesOlderThanGenerationFiveAreUpgraded) {
  struct Case {
    const char* name;
    std::optional<std::string> file;
    bool upgrade;
  };
  const Case cases[] = {
      {"no file", std::nullopt, false},
      {"generation 5", Doc("\t<ConfigFileGeneration>5</ConfigFileGeneration>\r\n"), false},
      {"generation 6", Doc("\t<ConfigFileGeneration>6</ConfigFileGeneration>\r\n"), false},
      {"generation 4", Doc("\t<ConfigFileGeneration>4</ConfigFileGeneration>\r\n"), true},
      {"generation 0", Doc("\t<ConfigFileGeneration>0</ConfigFileGeneration>\r\n"), true},
      {"no generation element", Doc("\t<Port>2022</Port>\r\n"), true},
  };
  for (const Case& c : cases) {
    TempDir dir;
    if (c.file) Write(dir.Config(), *c.file);
    TConfigUpgrader upgrader(dir.Config());
    RecordingMessages messages;
    EXPECT_EQ(StartUpgrade(upgrader, messages), c.upgrade ? TStartResult::Ask : TStartResult::Nothing)
        << c.name;
    // Deciding shows no message in any case, not even for a file that needs upgrading.
    EXPECT_TRUE(messages.shown.empty()) << c.name;
    // Deciding writes nothing, and creates nothing where there was nothing.
    EXPECT_EQ(fs::exists(dir.Config()), c.file.has_value()) << c.name;
    if (c.file) {
      EXPECT_EQ(Read(dir.Config()), *c.file) << c.name;
    }
  }
}

// Upgrading a generation-4 file stores generation 5 and the hash of the typed password; the typed
// text arrives as UTF-8 and its blanks are not trimmed.
TEST_F(Migrate, StoresTheHashOfThePasswordAsTypedAndGenerationFive) {
  struct Case {
    const char* name;
    std::string typedUtf8;
    std::string hash;
  };
  const Case cases[] = {
      {"six letters", "secret", "5eb65d433a752f20d1da4eb86c784c8a"},
      {"empty", "", "d41d8cd98f00b204e9800998ecf8427e"},
      {"blanks kept", " secret ", ward::platform::Md5HexOfBytes(" secret ")},
      // Hashed over the ANSI bytes, as the console does at login.
      {"non-ASCII", "p\xC3\xA4sswort", ward::platform::Md5HexOfBytes("p\xE4sswort")},
  };
  for (const Case& c : cases) {
    TempDir dir;
    Write(dir.Config(), Doc("\t<ConfigFileGeneration>4</ConfigFileGeneration>\r\n"));
    TConfigUpgrader upgrader(dir.Config());
    ASSERT_TRUE(upgrader.NeedsUpgrade()) << c.name;
    // Upgrade saves the file itself; the result is then read back through a fresh TSSHDConfig
    // rather than compared as text.
    upgrader.Upgrade(c.typedUtf8);

    ward::model::TSSHDConfig stored;
    ASSERT_TRUE(stored.LoadFromFile(dir.Config())) << c.name;
    EXPECT_EQ(stored.ConfigFileGeneration(), 5) << c.name;
    EXPECT_EQ(stored.AdminPassHash(), c.hash) << c.name;
  }
}

// A generation-4 file with a value other than the default for every setting, event scripts included,
// written in the layout the writer produces: the upgrade changes exactly two lines.
TEST_F(Migrate, EveryOtherSettingIsWrittenBackUnchanged) {
  const std::string original = Fixture("sshdconf-gen4.xml");
  TempDir dir;
  Write(dir.Config(), original);
  TConfigUpgrader upgrader(dir.Config());
  ASSERT_TRUE(upgrader.NeedsUpgrade());
  upgrader.Upgrade("secret");

  // The expected file is the original with the generation changed and one AdminPassHash line
  // inserted right after AdminPort; Replace fails the test if the fixture lacks either anchor.
  std::string expected = Replace(original, "<ConfigFileGeneration>4<", "<ConfigFileGeneration>5<");
  expected = Replace(expected, "\t<AdminPort>44390</AdminPort>\r\n",
                     "\t<AdminPort>44390</AdminPort>\r\n"
                     "\t<AdminPassHash>5eb65d433a752f20d1da4eb86c784c8a</AdminPassHash>\r\n");
  EXPECT_EQ(Read(dir.Config()), expected);

  // That is what the older field set itself writes for such a file.
  ward::model::TSSHDConfig older(ward::model::ConfigFieldSet::Generation4);
  ASSERT_TRUE(older.LoadFromFile(dir.Config()));
  // AsXML yields UTF-8, so it is converted to ANSI bytes before comparing with the file as stored.
  EXPECT_EQ(ward::platform::Utf8ToAnsi(older.AsXML()).bytes, expected);
}

// Settings present in a generation-3 file that the newer field set also knows survive the upgrade;
// each is searched as an exact tab-indented CRLF line.
TEST_F(Migrate, AnOldFileWithNewerSettingsKeepsThem) {
  TempDir dir;
  Write(dir.Config(), Fixture("sshdconf-gen3-newer-fields.xml"));
  TConfigUpgrader upgrader(dir.Config());
  ASSERT_TRUE(upgrader.NeedsUpgrade());
  upgrader.Upgrade("secret");

  const std::string stored = Read(dir.Config());
  EXPECT_NE(stored.find("\t<AllowedFwd>10.1.0.0/255.255.0.0</AllowedFwd>\r\n"), std::string::npos);
  EXPECT_NE(stored.find("\t<LogDetail>ldDebug</LogDetail>\r\n"), std::string::npos);
  EXPECT_NE(stored.find("\t<ConfigFileGeneration>5</ConfigFileGeneration>\r\n"), std::string::npos);
}

// Each unreadable file makes StartUpgrade return Failed with exactly one error that names the file
// path. Afterwards the bytes must be unchanged and no temporary file may remain. A comma decimal
// in ConnDelay fails even when the file has no generation element.
TEST_F(Migrate, AFileThatDoesNotReadShowsAnErrorAndStaysAsItWas) {
  const std::pair<const char*, std::string> cases[] = {
      {"not XML", "this is not a configuration\r\n"},
      {"empty", ""},
      {"cut short", Doc("\t<ConfigFileGeneration>4</ConfigFileGeneration>\r\n").substr(0, 60)},
      {"port not a number",
       Doc("\t<Port>twenty-two</Port>\r\n\t<ConfigFileGeneration>4</ConfigFileGeneration>\r\n")},
      {"generation not a number", Doc("\t<ConfigFileGeneration>4a</ConfigFileGeneration>\r\n")},
      {"delay not a number", Doc("\t<ConnDelay>0,2</ConnDelay>\r\n")},
  };
  for (const auto& [name, bytes] : cases) {
    TempDir dir;
    Write(dir.Config(), bytes);
    TConfigUpgrader upgrader(dir.Config());
    RecordingMessages messages;
    EXPECT_EQ(StartUpgrade(upgrader, messages), TStartResult::Failed) << name;
    ASSERT_EQ(messages.shown.size(), 1u) << name;
    EXPECT_EQ(messages.shown[0].kind, TMessageKind::Error) << name;
    EXPECT_TRUE(messages.shown[0].text.contains(QString::fromStdString(dir.Config().string()))) << name;
    EXPECT_EQ(Read(dir.Config()), bytes) << name;
    EXPECT_TRUE(OtherFiles(dir.Config().parent_path()).empty()) << name;
  }
}

namespace {
// Runs just before the finished content would replace the file, so the FileError simulates a save
// cut off at the last step.
void InterruptBeforeRename(const fs::path&) {
  throw ward::platform::FileError("interrupted before the rename");
}
}  // namespace

// The save is cut off after the new content is complete but before it replaces the file.
TEST_F(Migrate, AnInterruptedUpgradeLeavesTheOldFileIntact) {
  const std::string original = Fixture("sshdconf-gen4.xml");
  TempDir dir;
  Write(dir.Config(), original);
  TConfigUpgrader upgrader(dir.Config());
  RecordingMessages messages;
  ASSERT_EQ(StartUpgrade(upgrader, messages), TStartResult::Ask);
  TUpgradeForm form(upgrader, messages);
  // The form is shown before the click so that its hiding on failure can be checked.
  form.ShowCentred();

  // The hook is installed only around the click and removed right after, so later saves in the
  // process rename normally.
  ward::platform::SetBeforeRenameHookForTests(&InterruptBeforeRename);
  QTest::mouseClick(form.Button(), Qt::LeftButton);
  ward::platform::SetBeforeRenameHookForTests(nullptr);

  // On failure the form records Failed, hides, and shows one error carrying the FileError text,
  // while the original file stays and no temporary file is left.
  EXPECT_TRUE(form.Failed());
  EXPECT_FALSE(form.isVisible());
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].kind, TMessageKind::Error);
  EXPECT_TRUE(messages.shown[0].text.contains(QStringLiteral("interrupted before the rename")));
  EXPECT_EQ(Read(dir.Config()), original);
  EXPECT_TRUE(OtherFiles(dir.Config().parent_path()).empty());
}

// A real write failure: the process may not write files larger than a few bytes, so the new content
// cannot be written at all.
TEST_F(Migrate, ASaveThatCannotWriteShowsAnErrorAndKeepsTheFile) {
  const std::string original = Fixture("sshdconf-gen4.xml");
  TempDir dir;
  Write(dir.Config(), original);
  TConfigUpgrader upgrader(dir.Config());
  ASSERT_TRUE(upgrader.NeedsUpgrade());

  // Lowers RLIMIT_FSIZE to 64 bytes for this process and ignores SIGXFSZ, so an oversized write
  // fails with an error instead of killing the test run.
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::optional<std::string> error;
  // Upgrade is called directly here, so the failure arrives as an UpgradeError whose text must
  // mention that the file could not be saved.
  try {
    upgrader.Upgrade("secret");
  } catch (const UpgradeError& e) {
    error = e.what();
  }
  // Both the limit and the signal handler are restored before any assertion that could end the
  // test early.
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);

  ASSERT_TRUE(error.has_value());
  EXPECT_NE(error->find("could not be saved"), std::string::npos) << *error;
  EXPECT_EQ(Read(dir.Config()), original);
  EXPECT_TRUE(OtherFiles(dir.Config().parent_path()).empty());
}

TEST_F(Migrate, TheWindowAsksOnceAndUpgradesOnEnter) {
  TempDir dir;
  Write(dir.Config(), Fixture("sshdconf-gen4.xml"));
  TConfigUpgrader upgrader(dir.Config());
  RecordingMessages messages;
  ASSERT_EQ(StartUpgrade(upgrader, messages), TStartResult::Ask);
  TUpgradeForm form(upgrader, messages);

  EXPECT_EQ(form.windowTitle(), QStringLiteral("Wardmere Pre-v4.5 Configuration Upgrader"));
  EXPECT_EQ(
      ward::gui::PlainTextOf(form.Notice()->text()),
      QStringLiteral("Wardmere Configuration Upgrader\n\nWait! Seems like you're upgrading your Wardmere "
                     "from an old version (older than v5.0.4.134). You need to upgrade your "
                     "configuration files.\n\nThis can be done automatically, just provide the "
                     "administrative password (the one you use in the Wardmere Management Console) and "
                     "push the \"Upgrade Conf!\" button."));
  EXPECT_EQ(ward::gui::ShownText(form.lbPassword->text()), QStringLiteral("Administrative Password:"));
  EXPECT_EQ(form.edPassword->echoMode(), QLineEdit::Password);
  EXPECT_EQ(
      form.edPassword->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, form.edPassword),
      '#');
  auto* button = form.findChild<QPushButton*>(QStringLiteral("btnUpgrade"));
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(ward::gui::ShownText(button->text()), QStringLiteral("Upgrade Conf!"));
  EXPECT_TRUE(button->isDefault());
  const auto flags = form.windowFlags();
  EXPECT_TRUE(flags & Qt::WindowStaysOnTopHint);
  EXPECT_FALSE(flags & Qt::WindowCloseButtonHint);
  // Equal minimum and maximum sizes fix the window at 418 by 239.
  EXPECT_EQ(form.minimumSize(), QSize(418, 239));
  EXPECT_EQ(form.maximumSize(), QSize(418, 239));

  form.ShowCentred();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  // Nothing in the window is cut off at the fixed size.
  EXPECT_GE(form.height(), form.layout()->totalHeightForWidth(form.width()));
  // Neither close() nor Escape hides the window; only a finished upgrade does, so the user cannot
  // skip it.
  form.close();
  QTest::keyClick(&form, Qt::Key_Escape);
  EXPECT_TRUE(form.isVisible());

  QTest::keyClicks(form.edPassword, QStringLiteral("secret"));
  // Return in the password field triggers the default button, which upgrades and hides the form.
  QTest::keyClick(form.edPassword, Qt::Key_Return);
  EXPECT_FALSE(form.isVisible());
  EXPECT_FALSE(form.Failed());
  EXPECT_TRUE(messages.shown.empty());  // no confirmation, no success message

  ward::model::TSSHDConfig stored;
  ASSERT_TRUE(stored.LoadFromFile(dir.Config()));
  EXPECT_EQ(stored.ConfigFileGeneration(), 5);
  EXPECT_EQ(stored.AdminPassHash(), "5eb65d433a752f20d1da4eb86c784c8a");
}

// The program itself under a private machine-wide folder: it shows its window only for an old file
// (the window is grabbed to a picture, which ends the program without upgrading).
TEST_F(Migrate, TheProgramEndsSilentlyWhenThereIsNothingToUpgrade) {
  struct Case {
    const char* name;
    std::optional<std::string> file;
    bool shown;
  };
  const Case cases[] = {
      {"no file", std::nullopt, false},
      {"generation 5", Doc("\t<ConfigFileGeneration>5</ConfigFileGeneration>\r\n"), false},
      {"generation 4", Doc("\t<ConfigFileGeneration>4</ConfigFileGeneration>\r\n"), true},
  };
  for (const Case& c : cases) {
    TempDir dir;
    if (c.file) Write(dir.Config(), *c.file);
    const fs::path shot = dir.path / "shot.png";
    QProcess p;
    // The offscreen platform lets the program run without a display; WARDMERE_COMMON_APPDATA
    // points it at the temporary folder and WARDMERE_GRAB_WINDOW names the picture file.
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("WARDMERE_COMMON_APPDATA"), QString::fromStdString(dir.path.string()));
    env.insert(QStringLiteral("WARDMERE_GRAB_WINDOW"), QString::fromStdString(shot.string()));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(WARD_BIN_DIR "/wardmigrate"), {});
    // Waits up to 60 seconds; a timeout fails only this case.
    ASSERT_TRUE(p.waitForFinished(60000)) << c.name;
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << c.name;
    EXPECT_EQ(p.exitCode(), 0) << c.name;
    // The picture exists exactly when the window was shown, and its size must equal the fixed
    // window size.
    EXPECT_EQ(fs::exists(shot), c.shown) << c.name;
    if (c.shown) {
      EXPECT_EQ(QImage(QString::fromStdString(shot.string())).size(), QSize(418, 239)) << c.name;
    }
    // In every case the configuration is left as it was, whether or not a window appeared.
    EXPECT_EQ(fs::exists(dir.Config()), c.file.has_value()) << c.name;
    if (c.file) {
      EXPECT_EQ(Read(dir.Config()), *c.file) << c.name;
    }
  }
}

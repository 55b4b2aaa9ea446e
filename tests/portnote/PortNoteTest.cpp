/*
 * Tests how the port notice decides whether to appear and what it shows. Each test lays out
 * "port.error" and "adminport.error" in a fresh TempDir, then reads them with ReadPortFiles into
 * TPortValues. PortsChanged compares those values with the defaults "22" and "44380", and NoteText
 * turns them into HTML. TPortNoteForm is checked in this process, while the wardportnote binary
 * runs as a child process on the offscreen platform.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <optional>

#include "gui/Accessibility.h"
#include "gui/RichText.h"
#include "platform/CodePage.h"
#include "portnote/PortNote.h"
#include "portnote/UPortNote.h"
#include "tests/common/TempDir.h"

using namespace ward::portnote;
namespace fs = std::filesystem;

namespace {

using ::ward::test::TempDir;

// Binary mode writes the bytes unchanged, so the "\r\n" and 0xE9 cases reach the reader exactly as
// given.
void Write(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
}

// Writes the two port files as given; nullopt leaves a file out.
void Lay(const fs::path& dir, const std::optional<std::string>& ssh,
         const std::optional<std::string>& admin) {
  if (ssh) Write(dir / "port.error", *ssh);
  if (admin) Write(dir / "adminport.error", *admin);
}

}  // namespace

TEST(PortFiles, DecideWhetherTheNoticeIsShownAndWhatItSays) {
  // Fixes the ANSI code page so the 0xE9 byte in the "ANSI byte" case decodes to U+00E9 whatever
  // the host's locale is.
  ward::platform::SetAnsiCodePage("WINDOWS-1252");
  struct Case {
    const char* name;
    std::optional<std::string> sshFile, adminFile;
    bool changed;
    QString ssh, admin;
  };
  // The values are compared exactly, so a trailing line break or blank counts as a change. A
  // missing file keeps its default, but an empty file reads as "" and also counts as changed.
  const Case cases[] = {
      {"no files", std::nullopt, std::nullopt, false, "22", "44380"},
      {"both defaults", "22", "44380", false, "22", "44380"},
      {"only ssh moved", "2222", std::nullopt, true, "2222", "44380"},
      {"only admin moved", std::nullopt, "44381", true, "22", "44381"},
      {"line break after 22", "22\r\n", "44380", true, "22\r\n", "44380"},
      {"blank after 44380", "22", "44380 ", true, "22", "44380 "},
      {"empty file", "", std::nullopt, true, "", "44380"},
      {"ANSI byte", "22\xE9", std::nullopt, true, QStringLiteral("22\u00E9"), "44380"},
  };
  for (const Case& c : cases) {
    // Each case gets its own directory, so files from an earlier case cannot leak into a later
    // one.
    TempDir dir;
    Lay(dir.path, c.sshFile, c.adminFile);
    const TPortValues ports = ReadPortFiles(dir.path);
    EXPECT_EQ(ports.ssh, c.ssh) << c.name;
    EXPECT_EQ(ports.admin, c.admin) << c.name;
    EXPECT_EQ(PortsChanged(ports), c.changed) << c.name;
  }
}

TEST(PortFiles, AnEntryThatCannotBeReadAsAFileKeepsTheDefault) {
  TempDir dir;
  // A directory in place of the ssh file cannot be read as a file, so the ssh value stays at "22"
  // while the admin file is still read.
  fs::create_directory(dir.path / "port.error");
  Write(dir.path / "adminport.error", "5000");
  const TPortValues ports = ReadPortFiles(dir.path);
  EXPECT_EQ(ports.ssh, "22");
  EXPECT_EQ(ports.admin, "5000");
}

TEST(PortFiles, DirectoryComesFromTheFirstArgumentWithOrWithoutTrailingSeparator) {
  TempDir dir;
  Lay(dir.path, "2200", "4400");
  const fs::path programDir = "/nonexistent-program-dir";
  // The program directory does not exist, so the expected values can only come from the argument,
  // with or without a trailing "/".
  for (const std::string& arg : {dir.path.string(), dir.path.string() + "/"}) {
    const fs::path d = PortFileDir(arg, programDir);
    EXPECT_EQ(ReadPortFiles(d).ssh, "2200") << arg;
    EXPECT_EQ(ReadPortFiles(d).admin, "4400") << arg;
  }
  // Without an argument, the program's own directory is where the port files are looked for.
  EXPECT_EQ(PortFileDir(std::nullopt, dir.path), dir.path);
}

TEST(NoteText, InsertsTheValuesAsTheyAre) {
  TPortValues p;
  // The printf and QString placeholders and the HTML tags must come out verbatim, so the values
  // are neither formatted again nor escaped.
  p.ssh = QStringLiteral("%s<i>1</i>");
  p.admin = QStringLiteral("%1");
  EXPECT_EQ(NoteText(p), QStringLiteral("<b>SSH/SFTP Server is now listening on port: %s<i>1</i><br>"
                                        "Management is now listening on port: %1</b>"));
}

TEST(PortNoteForm, ShowsTheNoticeAndEndsOnUnderstood) {
  TempDir dir;
  Lay(dir.path, "2222", std::nullopt);
  TPortNoteForm form(dir.path);
  // The checks below assume the changed-port case, which the moved ssh value (2222) guarantees.
  ASSERT_TRUE(form.PortsChanged());

  EXPECT_EQ(form.windowTitle(), QStringLiteral("WARNING!!!"));
  EXPECT_EQ(ward::gui::PlainTextOf(form.Notice()->text()),
            QStringLiteral(
                "Wardmere Port Changed!\n\nWait! By default a SSH/SFTP server should bind to TCP port 22. "
                "Furthermore Wardmere also needs to bind to a management port to be remotely managed through "
                "its Management Console (default management port is 44380 TCP).\n\nEither port 22 or port "
                "44380 (or both) were busy on your system, thus Wardmere had to find an alternative "
                "available port."));
  auto* note = form.findChild<QLabel*>(QStringLiteral("lbNote"));
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->text(), QStringLiteral("<b>SSH/SFTP Server is now listening on port: 2222<br>"
                                         "Management is now listening on port: 44380</b>"));
  // PlainTextOf turns the <br> into a line break and drops the <b> markup.
  EXPECT_EQ(ward::gui::PlainTextOf(note->text()),
            QStringLiteral("SSH/SFTP Server is now listening on port: 2222\n"
                           "Management is now listening on port: 44380"));

  auto* button = form.findChild<QPushButton*>(QStringLiteral("AdvGlowButton2"));
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(ward::gui::ShownText(button->text()), QStringLiteral("Understood!"));
  EXPECT_TRUE(button->isDefault());
  EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
  // Equal minimum and maximum sizes mean the form has a fixed size.
  EXPECT_EQ(form.minimumSize(), form.maximumSize());

  form.ShowCentred();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  // Everything the layout wants fits into the fixed size.
  EXPECT_GE(form.height(), form.layout()->totalHeightForWidth(form.width()));
  // Clicking "Understood!" must hide the form.
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_FALSE(form.isVisible());
}

// The program itself: it ends at once when nothing moved, and shows its window otherwise (the window is
// grabbed to a picture, which also ends the program).
TEST(PortNoteProgram, ShowsAWindowOnlyWhenAPortMoved) {
  struct Case {
    const char* name;
    std::optional<std::string> ssh, admin;
    bool shown;
  };
  const Case cases[] = {
      {"no files", std::nullopt, std::nullopt, false},
      {"defaults", "22", "44380", false},
      {"22 plus line break", "22\n", std::nullopt, true},
  };
  for (const Case& c : cases) {
    TempDir dir;
    Lay(dir.path, c.ssh, c.admin);
    const QString shot = QString::fromStdString((dir.path / "shot.png").string());
    QProcess p;
    auto env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the program run without a display. The grab variable names the
    // file the window picture is saved to, and that file's existence shows whether a window
    // appeared.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("WARDMERE_GRAB_WINDOW"), shot);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(WARD_BIN_DIR "/wardportnote"), {QString::fromStdString(dir.path.string())});
    // Waits up to 60000 ms, so a hung program fails this case instead of stalling the whole test.
    ASSERT_TRUE(p.waitForFinished(60000)) << c.name;
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << c.name;
    EXPECT_EQ(p.exitCode(), 0) << c.name;
    EXPECT_EQ(fs::exists(dir.path / "shot.png"), c.shown) << c.name;
    if (c.shown) {
      // The grabbed picture must be 470 pixels wide, matching the fixed width of the form.
      EXPECT_EQ(QImage(shot).width(), 470) << c.name;
    }
    // The port files are only read.
    EXPECT_EQ(fs::exists(dir.path / "port.error"), c.ssh.has_value()) << c.name;
  }
}

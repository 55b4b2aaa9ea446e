#pragma once
// What the port-change notifier reads: the two port files the server leaves when it had to fall back from
// port 22 or 44380, and the note built from them.
#include <QString>
#include <filesystem>
#include <optional>
#include <string>

namespace ward::portnote {

struct TPortValues {
  QString ssh = QStringLiteral("22");
  QString admin = QStringLiteral("44380");
};

// The folder of the two files: the first command-line argument when one was given, else the folder of
// the program itself.
std::filesystem::path PortFileDir(const std::optional<std::string>& firstArgument,
                                  const std::filesystem::path& programDir);

// Reads "port.error" and "adminport.error" from dir. A file's whole content, byte for byte in the ANSI
// code page, is its port; nothing is trimmed. A missing file, or one that cannot be read, keeps that
// port's default.
TPortValues ReadPortFiles(const std::filesystem::path& dir);

// False only when both values are exactly their defaults.
bool PortsChanged(const TPortValues& ports);

// The rich text of lbNote. The values go in as they are, so the label renders them as rich text.
QString NoteText(const TPortValues& ports);

}  // namespace ward::portnote

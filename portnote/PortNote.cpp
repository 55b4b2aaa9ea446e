#include "portnote/PortNote.h"

#include "platform/CodePage.h"
#include "platform/FileIO.h"

namespace ward::portnote {
namespace {

// A port file's content as text, or nothing when it is missing or unreadable.
std::optional<QString> ReadPortFile(const std::filesystem::path& file) {
  std::error_code ec;
  // A folder or device of that name holds no port; reading one would not give the file's bytes.
  if (std::filesystem::exists(file, ec) && !std::filesystem::is_regular_file(file, ec)) return std::nullopt;
  try {
    const auto bytes = platform::ReadWholeFile(file);
    if (!bytes) return std::nullopt;
    return QString::fromStdString(platform::AnsiToUtf8(*bytes));
  } catch (const platform::FileError&) {
    return std::nullopt;
  }
}

}  // namespace

std::filesystem::path PortFileDir(const std::optional<std::string>& firstArgument,
                                  const std::filesystem::path& programDir) {
  if (!firstArgument) return programDir;
  std::string dir = *firstArgument;
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

TPortValues ReadPortFiles(const std::filesystem::path& dir) {
  TPortValues ports;
  if (auto v = ReadPortFile(dir / "port.error")) ports.ssh = *v;
  if (auto v = ReadPortFile(dir / "adminport.error")) ports.admin = *v;
  return ports;
}

bool PortsChanged(const TPortValues& ports) {
  return ports.ssh != QLatin1String("22") || ports.admin != QLatin1String("44380");
}

QString NoteText(const TPortValues& ports) {
  // Filled by hand rather than with QString::arg, which would also expand "%1" inside a value.
  QString note = QStringLiteral(
      "<b>SSH/SFTP Server is now listening on port: %s<br>Management is now listening on port: %s</b>");
  const qsizetype first = note.indexOf(QLatin1String("%s"));
  note.replace(first, 2, ports.ssh);
  const qsizetype second = note.indexOf(QLatin1String("%s"), first + ports.ssh.size());
  note.replace(second, 2, ports.admin);
  return note;
}

}  // namespace ward::portnote

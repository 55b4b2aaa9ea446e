#include "devserver/Sandbox.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <array>
#include <optional>
#include <system_error>

#include "platform/FileIO.h"

namespace ward::devserver {
namespace fs = std::filesystem;

namespace {

// Longer paths are refused outright (the longest path Windows accepts with the "\\?\" prefix).
constexpr size_t kMaxPathLength = 32767;

char LowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

bool ValidUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    size_t len = 0;
    uint32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      len = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + len > s.size()) return false;
    for (size_t k = 1; k < len; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms, surrogates and values above U+10FFFF.
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
        (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
      return false;
    i += len;
  }
  return true;
}

// Names Windows maps to devices in every folder, with or without an extension.
bool IsDeviceName(std::string_view component) {
  std::string_view base = component.substr(0, component.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  static constexpr std::array<std::string_view, 7> fixed = {"CON",    "PRN",     "AUX",   "NUL",
                                                            "CONIN$", "CONOUT$", "CLOCK$"};
  for (auto d : fixed)
    if (EqualsNoCase(base, d)) return true;
  if (StartsWithNoCase(base, "COM") || StartsWithNoCase(base, "LPT")) {
    const std::string_view rest = base.substr(3);
    if (rest.size() == 1 && rest[0] >= '0' && rest[0] <= '9') return true;
    // Superscript one, two and three count as digits too.
    if (rest == "\xC2\xB9" || rest == "\xC2\xB2" || rest == "\xC2\xB3") return true;
  }
  return false;
}

// A single name as Windows would store it; the reason when not.
std::optional<std::string> ComponentProblem(std::string_view c) {
  if (c == "..") return "a \"..\" component is not allowed";
  if (c.find_first_not_of(". ") == std::string_view::npos) return "a name made only of dots and blanks";
  if (c.back() == '.' || c.back() == ' ') return "a name ending with a dot or a blank";
  for (char ch : c) {
    if (static_cast<unsigned char>(ch) < 0x20) return "a control character";
    if (ch == ':') return "a colon after the drive (alternate data streams are not served)";
    if (ch == '<' || ch == '>' || ch == '"' || ch == '|' || ch == '?' || ch == '*' || ch == '/')
      return "a character Windows does not allow in names";
  }
  if (IsDeviceName(c)) return "a reserved device name";
  return std::nullopt;
}

struct ParsedPath {
  char drive = 'C';
  std::vector<std::string> components;
};

ParsedPath ParseWindowsPath(std::string_view in) {
  auto refuse = [](const std::string& why) { throw SandboxError("Path refused: " + why + "."); };
  if (in.size() > kMaxPathLength) refuse("too long");
  if (in.find('\0') != std::string_view::npos) refuse("it contains a NUL character");
  if (!ValidUtf8(in)) refuse("it is not valid text");

  std::string p(in);
  // The start location may begin a longer path.
  if (StartsWithNoCase(p, "%PROGDATA%")) p = std::string(Sandbox::kProgData) + p.substr(10);
  // Windows takes "/" as a separator too; after this every separator is "\".
  std::replace(p.begin(), p.end(), '/', '\\');

  if (p.starts_with("\\")) refuse("UNC, device and drive-less paths are not served");
  if (p.size() < 2 || p[1] != ':' || !((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z')))
    refuse("a path must start with a drive letter and a colon, for example C:\\");
  if (p.size() > 2 && p[2] != '\\') refuse("drive-relative paths are not served");

  ParsedPath out;
  out.drive = static_cast<char>(p[0] >= 'a' ? p[0] - 'a' + 'A' : p[0]);
  size_t pos = 2;
  while (pos < p.size()) {
    size_t next = p.find('\\', pos);
    if (next == std::string::npos) next = p.size();
    std::string_view c(p.data() + pos, next - pos);
    pos = next + 1;
    if (c.empty() || c == ".") continue;  // "C:\\a" and "C:\.\a" mean "C:\a", as on Windows
    if (auto why = ComponentProblem(c)) refuse(*why);
    out.components.emplace_back(c);
  }
  return out;
}

std::string LowerCopy(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = LowerAscii(c);
  return out;
}

bool MatchOne(std::string_view name, std::string_view pat) {
  // Greedy match with one backtrack point: linear in practice, O(n*m) at worst.
  size_t n = 0, p = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pat.size() && (pat[p] == '?' || LowerAscii(pat[p]) == LowerAscii(name[n]))) {
      ++n;
      ++p;
    } else if (p < pat.size() && pat[p] == '*') {
      starP = p++;
      starN = n;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pat.size() && pat[p] == '*') ++p;
  return p == pat.size();
}

}  // namespace

bool MatchesFilter(std::string_view name, std::string_view filter) {
  bool anyPattern = false;
  size_t pos = 0;
  while (pos <= filter.size()) {
    size_t next = filter.find(';', pos);
    if (next == std::string_view::npos) next = filter.size();
    std::string_view pat = filter.substr(pos, next - pos);
    pos = next + 1;
    while (!pat.empty() && pat.front() == ' ') pat.remove_prefix(1);
    while (!pat.empty() && pat.back() == ' ') pat.remove_suffix(1);
    if (pat.empty()) continue;
    anyPattern = true;
    if (pat == "*.*" || MatchOne(name, pat)) return true;
  }
  return !anyPattern;
}

Sandbox::Sandbox(const fs::path& root) : root_(fs::canonical(root)) {}

std::vector<char> Sandbox::Drives() const {
  std::vector<char> out;
  for (char d = 'A'; d <= 'Z'; ++d) {
    std::error_code ec;
    // A drive folder must be a real folder, not a link that could lead anywhere.
    if (fs::symlink_status(root_ / std::string(1, d), ec).type() == fs::file_type::directory)
      out.push_back(d);
  }
  return out;
}

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// As many links in a row as Linux itself follows.
constexpr int kMaxLinkHops = 40;
constexpr char kOutside[] = "Path refused: a link that leads outside the drive.";
constexpr char kDangling[] = "Path refused: a link whose target does not exist.";

using HandlePtr = std::shared_ptr<const Sandbox::Handle>;

// The folder name in dir, opened without following a link; nullptr when it is not a folder (any more).
HandlePtr OpenFolderAt(int dirFd, const std::string& name) {
  const int fd = ::openat(dirFd, name.c_str(), kFolderFlags);
  return fd < 0 ? nullptr : std::make_shared<const Sandbox::Handle>(fd);
}

// Calls fn(name) for every entry of the folder open as dirFd except "." and "..". A listing of its own
// (not the handle's read position), so that walks sharing a handle never disturb each other.
template <class Fn>
bool ForEachEntry(int dirFd, Fn fn) {
  const int fd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  DIR* d = ::fdopendir(fd);
  if (!d) {
    ::close(fd);
    return false;
  }
  while (const dirent* e = ::readdir(d)) {
    const std::string_view n = e->d_name;
    if (n != "." && n != "..") fn(std::string(n));
  }
  ::closedir(d);
  return true;
}

// The entry of the folder named like name: the exact name when present, else the first (by byte order)
// whose name equals it without regard to ASCII case.
std::optional<std::string> FindEntryAt(int dirFd, const std::string& name) {
  struct ::stat st;
  if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return name;
  std::optional<std::string> best;
  ForEachEntry(dirFd, [&](std::string n) {
    if (EqualsNoCase(n, name) && (!best || n < *best)) best = std::move(n);
  });
  return best;
}

std::vector<std::string> SplitLinkTarget(std::string_view target) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos <= target.size()) {
    size_t next = target.find('/', pos);
    if (next == std::string_view::npos) next = target.size();
    const std::string_view c = target.substr(pos, next - pos);
    if (!c.empty() && c != ".") out.emplace_back(c);
    pos = next + 1;
  }
  return out;
}

// Where a walk stands: the handle of a folder of the drive and the stored names leading to it.
struct Position {
  HandlePtr dir;
  std::vector<std::string> names;
};

enum class Kind { Missing, Folder, File, Other };

// Steps through one drive, following links itself: every step is an openat relative to the folder
// before, without following, so nothing it reaches lies outside the drive's handle.
class Walker {
 public:
  Walker(HandlePtr drive, fs::path driveHost) : drive_(std::move(drive)), driveHost_(std::move(driveHost)) {}

  // Steps from pos to its entry name (a stored name). A folder: pos moves into it. A file (or
  // another kind of entry): pos becomes the folder that holds it (after links) and fileName its name
  // there. Missing: nothing there. Throws SandboxError for a link leading outside or nowhere.
  Kind Step(Position& pos, const std::string& name, std::string& fileName) {
    for (;;) {
      struct ::stat st;
      if (::fstatat(pos.dir->Fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return Kind::Missing;
      if (S_ISLNK(st.st_mode)) return FollowLink(pos, name, fileName);
      if (S_ISDIR(st.st_mode)) {
        if (auto h = OpenFolderAt(pos.dir->Fd(), name)) {
          pos.dir = std::move(h);
          pos.names.push_back(name);
          return Kind::Folder;
        }
        if (errno != ELOOP && errno != ENOTDIR && errno != ENOENT)
          throw SandboxError("Path refused: a folder that cannot be opened.");
        // Swapped for a link or removed since the look: look again.
        if (++hops_ > kMaxLinkHops)
          throw SandboxError("Path refused: it kept changing while it was resolved.");
        continue;
      }
      fileName = name;
      return S_ISREG(st.st_mode) ? Kind::File : Kind::Other;
    }
  }

 private:
  Kind FollowLink(Position& pos, const std::string& linkName, std::string& fileName) {
    if (++hops_ > kMaxLinkHops) throw SandboxError("Path refused: too many links in a row.");
    std::string target(4096, '\0');
    const ssize_t n = ::readlinkat(pos.dir->Fd(), linkName.c_str(), target.data(), target.size());
    if (n < 0) return Kind::Missing;  // gone meanwhile
    target.resize(static_cast<size_t>(n));
    Position at = pos;
    std::vector<std::string> parts = SplitLinkTarget(target);
    if (target.starts_with("/")) {
      at = Position{drive_, {}};
      parts = BeneathDrive(parts);
    }
    for (size_t i = 0; i < parts.size(); ++i) {
      const bool last = i + 1 == parts.size();
      if (parts[i] == "..") {
        if (at.names.empty()) throw SandboxError(kOutside);
        at.names.pop_back();
        at = Reopen(at.names);
        continue;
      }
      const Kind k = Step(at, parts[i], fileName);
      if (k == Kind::Missing || (!last && k != Kind::Folder)) throw SandboxError(kDangling);
      if (last && k != Kind::Folder) {
        pos = std::move(at);
        return k;
      }
    }
    pos = std::move(at);
    return Kind::Folder;
  }

  // The components of an absolute link target below the drive folder; refused when it lies elsewhere.
  // The folders above the drive are this machine's own (they may hold links, as /tmp often is), so the
  // part of the target that names the drive is compared after canonicalisation; the rest is walked.
  std::vector<std::string> BeneathDrive(const std::vector<std::string>& parts) const {
    fs::path prefix = "/";
    for (size_t i = 0; i < parts.size(); ++i) {
      prefix /= parts[i];
      std::error_code ec;
      if (parts[i] != ".." && fs::canonical(prefix, ec) == driveHost_ && !ec)
        return std::vector<std::string>(parts.begin() + static_cast<std::ptrdiff_t>(i) + 1, parts.end());
    }
    throw SandboxError(kOutside);
  }

  // The folder the stored names lead to, opened again from the drive without following links.
  Position Reopen(const std::vector<std::string>& names) const {
    HandlePtr h = drive_;
    for (const auto& n : names) {
      h = OpenFolderAt(h->Fd(), n);
      if (!h) throw SandboxError("Path refused: it changed while it was resolved.");
    }
    return Position{h, names};
  }

  HandlePtr drive_;
  fs::path driveHost_;
  int hops_ = 0;
};

fs::path HostPath(fs::path base, const std::vector<std::string>& names) {
  for (const auto& n : names) base /= n;
  return base;
}

}  // namespace

Sandbox::Handle::~Handle() {
  if (fd_ >= 0) ::close(fd_);
}

Sandbox::Resolved Sandbox::ResolveImpl(std::string_view windowsPath, bool forCreate) const {
  const ParsedPath parsed = ParseWindowsPath(windowsPath);
  const fs::path driveHost = root_ / std::string(1, parsed.drive);
  // A drive folder that is itself a link is not a drive: O_NOFOLLOW.
  const int driveFd = ::open(driveHost.c_str(), kFolderFlags);
  if (driveFd < 0) throw SandboxError(std::string("Drive ") + parsed.drive + ": does not exist.");
  auto drive = std::make_shared<const Handle>(driveFd);
  Walker walker(drive, driveHost);
  Position pos{drive, {}};

  Resolved r;
  r.windows = std::string(1, parsed.drive) + ":";
  r.exists = true;
  r.isFolder = true;
  r.drive = drive;
  for (size_t i = 0; i < parsed.components.size(); ++i) {
    const bool last = i + 1 == parsed.components.size();
    const std::string& want = parsed.components[i];
    const auto found = FindEntryAt(pos.dir->Fd(), want);
    std::string fileName;
    // A name stored on this machine that Windows could not hold is never reached.
    if (found && (ComponentProblem(*found) || !ValidUtf8(*found)))
      throw SandboxError("Path not found: \"" + r.windows + "\\" + want + "\".");
    const Kind k = found ? walker.Step(pos, *found, fileName) : Kind::Missing;
    if (k == Kind::Missing) {
      if (forCreate && last) {
        r.folder = pos.dir;
        r.name = want;
        r.host = HostPath(driveHost, pos.names) / want;
        r.hostNames = pos.names;
        r.windows += "\\" + want;
        r.exists = false;
        r.isFolder = false;
        return r;
      }
      throw SandboxNotFound("Path not found: \"" + r.windows + "\\" + want + "\".");
    }
    r.windows += "\\" + *found;
    if (k == Kind::Folder) continue;
    if (!last) throw SandboxNotFound("Path not found: \"" + r.windows + "\" is not a folder.");
    if (k == Kind::Other) throw SandboxError("Path refused: not a file or a folder.");
    r.isFolder = false;
    r.folder = pos.dir;
    r.name = fileName;
    r.host = HostPath(driveHost, pos.names) / fileName;
    r.hostNames = pos.names;
    return r;
  }
  if (forCreate) throw SandboxError("Path refused: \"" + r.windows + "\" is a folder.");
  r.folder = pos.dir;
  r.host = HostPath(driveHost, pos.names);
  r.hostNames = pos.names;
  return r;
}

Sandbox::Resolved Sandbox::Resolve(std::string_view windowsPath) const {
  return ResolveImpl(windowsPath, false);
}

Sandbox::Resolved Sandbox::ResolveForCreate(std::string_view windowsPath) const {
  const ParsedPath parsed = ParseWindowsPath(windowsPath);
  if (parsed.components.empty()) throw SandboxError("Path refused: a file name is needed.");
  return ResolveImpl(windowsPath, true);
}

std::string Sandbox::ReadFile(const Resolved& file, size_t maxBytes) {
  if (!file.folder || file.name.empty()) throw SandboxError("\"" + file.windows + "\" is not a file.");
  // O_NOFOLLOW: the name was a regular file when resolved; a link put there since is not followed.
  // O_NONBLOCK: a pipe put there cannot hold the call.
  const int fd =
      ::openat(file.folder->Fd(), file.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw SandboxError("\"" + file.windows + "\" cannot be opened.");
  const Handle h(fd);
  struct ::stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
    throw SandboxError("\"" + file.windows + "\" is not a file.");
  if (static_cast<uint64_t>(st.st_size) > maxBytes)
    throw SandboxError("\"" + file.windows + "\" is too large.");
  std::string out;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw SandboxError("\"" + file.windows + "\" cannot be read.");
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
    if (out.size() > maxBytes) throw SandboxError("\"" + file.windows + "\" is too large.");
  }
  return out;
}

void Sandbox::WriteFile(const Resolved& file, std::string_view bytes, bool replace) {
  if (!file.folder || file.name.empty()) throw platform::FileError("\"" + file.windows + "\" is not a file.");
  platform::WriteFileAt(file.folder->Fd(), file.name, bytes, true, replace, file.windows);
}

Sandbox::Resolved Sandbox::Sibling(const Resolved& file, const std::string& name) {
  Resolved r = file;
  r.name = name;
  r.windows = file.windows.substr(0, file.windows.rfind('\\') + 1) + name;
  r.host = file.host.parent_path() / name;
  struct ::stat st;
  r.exists = file.folder && ::fstatat(file.folder->Fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  r.isFolder = false;
  return r;
}

void Sandbox::RemoveFile(const Resolved& file) {
  if (file.folder && !file.name.empty()) ::unlinkat(file.folder->Fd(), file.name.c_str(), 0);
}

BrowseListing Sandbox::Browse(std::string_view path, std::string_view filter) const {
  BrowseListing out;
  // No trimming: a blank at either end is part of the path, and a name ending in one is refused below.
  std::string_view p = path;
  if (p.empty()) p = kProgData;

  if (EqualsNoCase(p, kDrivesToken)) {
    out.realpath = std::string(kDrivesToken);
    for (char d : Drives()) {
      if (!out.drives.empty()) out.drives += ",";
      out.drives += std::string(1, d) + ":\\";
    }
    return out;
  }

  // A folder that went away (or a stale setting naming one) lists the nearest parent that exists, as
  // a file dialog would, instead of failing the call: a failed call costs the console its connection.
  // Refused paths still fail; the walk only ever shortens a path that parsed as safe.
  // The walk goes down from the drive, one resolve per folder that exists: going up from the end
  // would parse the whole path once per component, which a path of thousands of missing components
  // turns into seconds of work.
  Resolved dir;
  bool found = false;
  try {
    dir = Resolve(p);
    found = dir.isFolder;
  } catch (const SandboxNotFound&) {
  }
  if (!found) {
    const ParsedPath parsed = ParseWindowsPath(p);
    std::string prefix = std::string(1, parsed.drive) + ":\\";
    dir = Resolve(prefix);
    for (const auto& c : parsed.components) {
      Resolved next;
      try {
        next = Resolve(prefix + c);
      } catch (const SandboxNotFound&) {
        break;
      }
      if (!next.isFolder) break;
      dir = next;
      prefix += c + "\\";
    }
  }
  out.realpath = dir.windows + "\\";
  const fs::path driveHost = root_ / dir.windows.substr(0, 1);

  struct Entry {
    std::string key, name;
    bool folder;
  };
  std::vector<Entry> entries;
  // Each entry is judged through the folder's handle; a link is listed only when it leads to a folder
  // or file inside the drive, and as what it leads to.
  const bool listed = ForEachEntry(dir.folder->Fd(), [&](std::string name) {
    if (!ValidUtf8(name) || ComponentProblem(name)) return;
    Walker walker(dir.drive, driveHost);
    Position at{dir.folder, dir.hostNames};
    std::string fileName;
    Kind k = Kind::Missing;
    try {
      k = walker.Step(at, name, fileName);
    } catch (const SandboxError&) {
      return;
    }
    if (k == Kind::Folder)
      entries.push_back({LowerCopy(name), std::move(name), true});
    else if (k == Kind::File && MatchesFilter(name, filter))
      entries.push_back({LowerCopy(name), std::move(name), false});
  });
  if (!listed) throw SandboxError("Cannot list \"" + out.realpath + "\".");
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.key != b.key ? a.key < b.key : a.name < b.name; });
  for (const auto& e : entries) {
    std::string& list = e.folder ? out.folders : out.files;
    if (!list.empty()) list += "\r\n";
    list += out.realpath + e.name;
  }
  return out;
}

}  // namespace ward::devserver

#include "devserver/Sandbox.h"

#include <algorithm>
#include <array>
#include <optional>
#include <system_error>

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

// The entry of dir named like name: the exact name when present, else the first (by byte order) whose
// name equals it without regard to ASCII case.
std::optional<std::string> FindEntry(const fs::path& dir, const std::string& name) {
  std::error_code ec;
  if (fs::exists(fs::symlink_status(dir / name, ec))) return name;
  std::optional<std::string> best;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string n = it->path().filename().string();
    if (EqualsNoCase(n, name) && (!best || n < *best)) best = std::move(n);
  }
  return best;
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

bool Sandbox::InsideDrive(const fs::path& candidate, const fs::path& driveRoot) const {
  std::error_code ec;
  const fs::path real = fs::canonical(candidate, ec);
  if (ec) return false;  // a dangling link, a loop, or gone meanwhile
  auto r = real.begin();
  for (auto d = driveRoot.begin(); d != driveRoot.end(); ++d, ++r)
    if (r == real.end() || *r != *d) return false;
  return true;
}

Sandbox::Resolved Sandbox::ResolveImpl(std::string_view windowsPath, bool forCreate) const {
  const ParsedPath parsed = ParseWindowsPath(windowsPath);
  const fs::path driveRoot = root_ / std::string(1, parsed.drive);
  std::error_code ec;
  if (fs::symlink_status(driveRoot, ec).type() != fs::file_type::directory)
    throw SandboxError(std::string("Drive ") + parsed.drive + ": does not exist.");

  Resolved r;
  r.windows = std::string(1, parsed.drive) + ":";
  r.host = driveRoot;
  r.exists = true;
  r.isFolder = true;
  for (size_t i = 0; i < parsed.components.size(); ++i) {
    const bool last = i + 1 == parsed.components.size();
    const auto found = FindEntry(r.host, parsed.components[i]);
    if (!found) {
      if (forCreate && last) {
        r.host /= parsed.components[i];
        r.windows += "\\" + parsed.components[i];
        r.exists = false;
        r.isFolder = false;
        return r;
      }
      throw SandboxNotFound("Path not found: \"" + r.windows + "\\" + parsed.components[i] + "\".");
    }
    // A name stored on this machine that Windows could not hold is never reached.
    if (ComponentProblem(*found) || !ValidUtf8(*found))
      throw SandboxError("Path not found: \"" + r.windows + "\\" + parsed.components[i] + "\".");
    const fs::path next = r.host / *found;
    const auto lst = fs::symlink_status(next, ec);
    if (lst.type() == fs::file_type::symlink && !InsideDrive(next, driveRoot))
      throw SandboxError("Path refused: a link that leads outside the drive.");
    const auto st = fs::status(next, ec);
    const bool isFolder = st.type() == fs::file_type::directory;
    if (!last && !isFolder)
      throw SandboxNotFound("Path not found: \"" + r.windows + "\\" + *found + "\" is not a folder.");
    if (!isFolder && st.type() != fs::file_type::regular)
      throw SandboxError("Path refused: not a file or a folder.");
    r.host = next;
    r.windows += "\\" + *found;
    r.isFolder = isFolder;
  }
  if (forCreate && r.isFolder) throw SandboxError("Path refused: \"" + r.windows + "\" is a folder.");
  // Belt and braces: whatever was walked must still lie inside the drive.
  if (!InsideDrive(r.host, driveRoot)) throw SandboxError("Path refused: it leads outside the drive.");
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

BrowseListing Sandbox::Browse(std::string_view path, std::string_view filter) const {
  BrowseListing out;
  std::string_view p = path;
  while (!p.empty() && p.front() == ' ') p.remove_prefix(1);
  while (!p.empty() && p.back() == ' ') p.remove_suffix(1);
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
  const fs::path driveRoot = root_ / dir.windows.substr(0, 1);

  struct Entry {
    std::string key, name;
    bool folder;
  };
  std::vector<Entry> entries;
  std::error_code ec;
  for (fs::directory_iterator it(dir.host, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (!ValidUtf8(name) || ComponentProblem(name)) continue;
    std::error_code ec2;
    if (it->is_symlink(ec2) && !InsideDrive(it->path(), driveRoot)) continue;
    const auto st = fs::status(it->path(), ec2);
    if (st.type() == fs::file_type::directory) {
      entries.push_back({LowerCopy(name), std::move(name), true});
    } else if (st.type() == fs::file_type::regular) {
      if (MatchesFilter(name, filter)) entries.push_back({LowerCopy(name), std::move(name), false});
    }
  }
  if (ec) throw SandboxError("Cannot list \"" + out.realpath + "\".");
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

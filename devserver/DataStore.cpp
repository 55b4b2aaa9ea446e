/*
 * Loads and stores the two XML documents of a data folder, and finds the root element name of a
 * document text. Stored files are in the ANSI code page and are converted to UTF-8 before parsing.
 * Each snapshot pairs a parsed object with ANSI bytes rendered from that object, computed once
 * when the document is loaded or replaced. Readers copy the pair under snapMutex_, while the
 * Replace methods write the file first and publish afterwards, so a failed write leaves the
 * published snapshot as it was.
 */
#include "devserver/DataStore.h"

#include <cctype>
#include <string_view>

#include "platform/CodePage.h"
#include "platform/FileIO.h"

namespace ward::devserver {
namespace fs = std::filesystem;

std::string RootElementName(const std::string& utf8Xml) {
  // Only the prologue is scanned (declaration, comments, processing instructions, a DOCTYPE): parsing a
  // 30 MB user database twice just to learn its root would double the cost of a store. Whether the rest
  // is well-formed is the document reader's business.
  std::string_view s(utf8Xml);
  // A leading UTF-8 byte order mark is skipped before the prologue is scanned.
  if (s.starts_with("\xEF\xBB\xBF")) s.remove_prefix(3);
  // Each pass skips whitespace and one prologue construct. For "<?xml version="1.0"?>\n<!-- c
  // -->\n<SSHDConfig>", two passes skip the declaration and the comment, the loop breaks at
  // "<SSHDConfig", and the result is "SSHDConfig".
  for (;;) {
    const size_t lt = s.find_first_not_of(" \t\r\n");
    if (lt == std::string_view::npos || s[lt] != '<') return {};
    s.remove_prefix(lt);
    std::string_view end;
    if (s.starts_with("<?"))
      end = "?>";
    else if (s.starts_with("<!--"))
      end = "-->";
    else if (s.starts_with("<!"))
      end = ">";
    if (end.empty()) break;
    // The search starts at offset 2 so that the opening "<?" or "<!" cannot match its own
    // terminator; an unterminated construct yields no root.
    const size_t close = s.find(end, 2);
    if (close == std::string_view::npos) return {};
    s.remove_prefix(close + end.size());
  }
  s.remove_prefix(1);
  size_t n = 0;
  // Bytes of 0x80 and above count as name characters, so a UTF-8 name with non-ASCII letters is
  // taken whole.
  while (n < s.size() && (std::isalnum(static_cast<unsigned char>(s[n])) || s[n] == '_' || s[n] == '-' ||
                          s[n] == '.' || s[n] == ':' || static_cast<unsigned char>(s[n]) >= 0x80))
    ++n;
  // The name must be followed by '>', '/' or whitespace; a text that ends inside the name gives
  // "".
  if (n == 0 || n == s.size() ||
      (s[n] != '>' && s[n] != '/' && s[n] != ' ' && s[n] != '\t' && s[n] != '\r' && s[n] != '\n'))
    return {};
  return std::string(s.substr(0, n));
}

void DataStore::Init(const fs::path& dir) {
  std::error_code ec;
  // An error while checking counts as absence, and any real problem with the folder then surfaces
  // in the create step below.
  if (fs::exists(ConfigFile(dir), ec) || fs::exists(UsersFile(dir), ec))
    throw DataError("\"" + dir.string() + "\" already holds a data folder; nothing was changed.");
  try {
    // create_directories also creates dir and the sandbox folder when they are missing.
    fs::create_directories(SandboxDir(dir) / "C" / "ProgramData" / "Wardmere");
    model::TSSHDConfig().SaveToFile(ConfigFile(dir));
    model::TSSHUserCfg().SaveToFile(UsersFile(dir));
  } catch (const std::exception& e) {
    throw DataError("Cannot create the data folder \"" + dir.string() + "\": " + e.what());
  }
}

namespace {

// Reads the file, converts it from the ANSI code page to UTF-8, checks the root element and parses
// it; each failure becomes a DataError that names the file.
template <class T>
std::unique_ptr<T> LoadDocument(const fs::path& file, const char* root) {
  std::optional<std::string> bytes;
  try {
    bytes = platform::ReadWholeFile(file);
  } catch (const platform::FileError& e) {
    throw DataError(e.what());
  }
  if (!bytes) throw DataError("\"" + file.string() + "\" is missing; create the data folder with init.");
  const std::string xml = platform::AnsiToUtf8(*bytes);
  if (RootElementName(xml) != root)
    throw DataError("\"" + file.string() + "\" is not a \"" + root + "\" document.");
  auto obj = std::make_unique<T>();
  try {
    obj->SetFromXML(xml);
  } catch (const std::exception& e) {
    throw DataError("\"" + file.string() + "\" does not read: " + e.what());
  }
  return obj;
}

// A write interrupted by a crash leaves its temporary file (".users.xml.<random>.tmp") behind; the
// document itself is whole. The leftovers are removed when the folder is opened again.
void RemoveStaleTemporaries(const fs::path& dir) {
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if ((name.starts_with(".sshdconf.xml.") || name.starts_with(".users.xml.")) && name.ends_with(".tmp")) {
      std::error_code rm;
      fs::remove(it->path(), rm);
    }
  }
}

}  // namespace

DataStore::DataStore(const fs::path& dir) : dir_(dir) {
  std::error_code ec;
  // Leftover temporaries are removed before the documents are read, even when loading then fails.
  RemoveStaleTemporaries(dir);
  if (!fs::is_directory(SandboxDir(dir), ec))
    throw DataError("\"" + SandboxDir(dir).string() + "\" is missing; create the data folder with init.");
  sandbox_ = std::make_unique<Sandbox>(SandboxDir(dir));
  auto config = LoadDocument<model::TSSHDConfig>(ConfigFile(dir), "SSHDConfig");
  auto users = LoadDocument<model::TSSHUserCfg>(UsersFile(dir), "SSHDUserCfg");
  // The ANSI bytes come from rendering the parsed object rather than from the file, so GetConf and
  // GetUsers return the form a later store would write.
  auto configAnsi = std::make_shared<const std::string>(platform::Utf8ToAnsiXml(config->AsXML()).bytes);
  auto usersAnsi = std::make_shared<const std::string>(platform::Utf8ToAnsiXml(users->AsXML()).bytes);
  // Assigned without snapMutex_ because no other thread can reach the object before construction
  // ends.
  config_ = {std::move(config), std::move(configAnsi)};
  users_ = {std::move(users), std::move(usersAnsi)};
}

DataStore::Snapshot<model::TSSHDConfig> DataStore::Config() const {
  std::lock_guard lock(snapMutex_);
  // Copies two shared_ptrs under the lock, so the caller's snapshot stays alive after a Replace
  // publishes a new one.
  return config_;
}

DataStore::Snapshot<model::TSSHUserCfg> DataStore::Users() const {
  std::lock_guard lock(snapMutex_);
  return users_;
}

void DataStore::ReplaceConfig(std::unique_ptr<model::TSSHDConfig> config) {
  // The same bytes SaveToFile writes, computed once for the file and for GetConf.
  auto ansi = std::make_shared<const std::string>(platform::Utf8ToAnsiXml(config->AsXML()).bytes);
  // The file is written before snapMutex_ is taken, so readers are not held up by the disk write,
  // and a failing write throws before anything is published.
  platform::WriteWholeFile(ConfigFile(dir_), *ansi);
  std::lock_guard lock(snapMutex_);
  config_ = {std::move(config), std::move(ansi)};
}

void DataStore::ReplaceUsers(std::unique_ptr<model::TSSHUserCfg> users) {
  auto ansi = std::make_shared<const std::string>(platform::Utf8ToAnsiXml(users->AsXML()).bytes);
  platform::WriteWholeFile(UsersFile(dir_), *ansi);
  std::lock_guard lock(snapMutex_);
  users_ = {std::move(users), std::move(ansi)};
}

std::unique_ptr<model::TSSHUserCfg> DataStore::CopyOfUsers() const {
  auto copy = std::make_unique<model::TSSHUserCfg>();
  // Only the Users collection is assigned into a fresh document; the snapshot taken from Users()
  // keeps the source alive for the whole statement.
  copy->Users()->Assign(*Users().object->Users());
  return copy;
}

}  // namespace ward::devserver

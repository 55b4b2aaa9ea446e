#include "platform/FileIO.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>

namespace ward::platform {
namespace {

void (*gBeforeRename)(const std::filesystem::path&) = nullptr;

std::string ErrnoText() { return std::strerror(errno); }

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() {
    int f = fd_;
    fd_ = -1;
    return f;
  }

 private:
  int fd_;
};

bool WriteAll(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

std::string RandomSuffix() {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  static const char* hex = "0123456789abcdef";
  std::string s;
  auto v = rng();
  for (int i = 0; i < 12; ++i, v >>= 4) s.push_back(hex[v & 15]);
  return s;
}

}  // namespace

std::recursive_mutex& FileWriteLock() {
  static std::recursive_mutex m;
  return m;
}

void SetBeforeRenameHookForTests(void (*hook)(const std::filesystem::path&)) { gBeforeRename = hook; }

namespace {

void WriteWholeFileWithMode(const std::filesystem::path& path, std::string_view bytes, bool ownerOnly) {
  std::lock_guard lock(FileWriteLock());
  const auto dir = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  const auto temp = dir / ("." + path.filename().string() + "." + RandomSuffix() + ".tmp");
  // An owner-only file is created that way, so its bytes are never readable by others, not even briefly.
  Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, ownerOnly ? 0600 : 0644));
  if (fd.get() < 0) throw FileError("Cannot create file \"" + path.string() + "\": " + ErrnoText());
  // Keep the permissions of the file being replaced.
  struct ::stat st;
  if (!ownerOnly && ::stat(path.c_str(), &st) == 0) ::fchmod(fd.get(), st.st_mode & 07777);
  try {
    if (!WriteAll(fd.get(), bytes) || ::fsync(fd.get()) != 0)
      throw FileError("Cannot write file \"" + path.string() + "\": " + ErrnoText());
    if (::close(fd.release()) != 0)
      throw FileError("Cannot write file \"" + path.string() + "\": " + ErrnoText());
    if (gBeforeRename) gBeforeRename(temp);
    if (::rename(temp.c_str(), path.c_str()) != 0)
      throw FileError("Cannot replace file \"" + path.string() + "\": " + ErrnoText());
  } catch (...) {
    std::error_code ec;
    std::filesystem::remove(temp, ec);
    throw;
  }
  // Make the rename itself durable.
  Fd dfd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dfd.get() >= 0) ::fsync(dfd.get());
}

}  // namespace

void WriteWholeFile(const std::filesystem::path& path, std::string_view bytes) {
  WriteWholeFileWithMode(path, bytes, false);
}

void WriteWholeFileOwnerOnly(const std::filesystem::path& path, std::string_view bytes) {
  WriteWholeFileWithMode(path, bytes, true);
}

void AppendToFile(const std::filesystem::path& path, std::string_view bytes) {
  std::lock_guard lock(FileWriteLock());
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
  if (fd.get() < 0) return;
  WriteAll(fd.get(), bytes);
}

std::optional<std::string> ReadWholeFile(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) throw FileError("Cannot open file \"" + path.string() + "\": " + ErrnoText());
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw FileError("Cannot read file \"" + path.string() + "\"");
  return data;
}

}  // namespace ward::platform

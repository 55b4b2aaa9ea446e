/*
 * Implements atomic whole-file writes on POSIX calls. WriteWholeFile and WriteWholeFileOwnerOnly
 * open the target's folder and hand over to WriteFileAt. WriteFileAt writes a randomly named
 * temporary file beside the target, flushes it, renames it into place and flushes the folder. Fd
 * owns each descriptor, so any early throw closes it. Writes and appends take the recursive
 * FileWriteLock, while ReadWholeFile reads through std::ifstream without it.
 */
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

// Set only through SetBeforeRenameHookForTests; while it is null, no hook runs.
void (*gBeforeRename)(const std::filesystem::path&) = nullptr;

// Must be called right after the failing call, before anything else can overwrite errno.
std::string ErrnoText() {
  return std::strerror(errno);
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Hands the descriptor over so the destructor no longer closes it. WriteFileAt uses this to
  // close the descriptor itself and check the result of close.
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
  // write may store fewer bytes than asked, so the loop continues from where it stopped. A call
  // interrupted by a signal is retried; any other error returns false with errno set.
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
  // Keeps one generator per thread, seeded once. The 12 hex digits come from the low 48 bits of
  // one 64-bit draw, low nibble first.
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  static const char* hex = "0123456789abcdef";
  std::string s;
  auto v = rng();
  for (int i = 0; i < 12; ++i, v >>= 4) s.push_back(hex[v & 15]);
  return s;
}

}  // namespace

// A function-local static, so it exists on first use from any caller. It is recursive, so a thread
// that holds it may call a function that locks it again.
std::recursive_mutex& FileWriteLock() {
  static std::recursive_mutex m;
  return m;
}

void SetBeforeRenameHookForTests(void (*hook)(const std::filesystem::path&)) {
  gBeforeRename = hook;
}

namespace {

void WriteWholeFileWithMode(const std::filesystem::path& path, std::string_view bytes, bool ownerOnly) {
  // A bare file name has no parent path, so the current folder is opened instead.
  const auto dir = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  Fd dfd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dfd.get() < 0) throw FileError("Cannot create file \"" + path.string() + "\": " + ErrnoText());
  WriteFileAt(dfd.get(), path.filename().string(), bytes, ownerOnly, true, path.string());
}

}  // namespace

void WriteFileAt(int dirFd, const std::string& name, std::string_view bytes, bool ownerOnly, bool replace,
                 const std::string& shown) {
  std::lock_guard lock(FileWriteLock());
  // The leading dot and random suffix keep the name apart from the target. O_EXCL below makes
  // creation fail rather than reuse an existing file of that name.
  const std::string temp = "." + name + "." + RandomSuffix() + ".tmp";
  // An owner-only file is created that way, so its bytes are never readable by others, not even briefly.
  Fd fd(::openat(dirFd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                 ownerOnly ? 0600 : 0644));
  if (fd.get() < 0) throw FileError("Cannot create file \"" + shown + "\": " + ErrnoText());
  // Keep the permissions of the file being replaced.
  struct ::stat st;
  // Copies the mode only from an existing regular file, and only when the write is not owner-only.
  // With no file there yet, the creation mode 0644 stays.
  if (!ownerOnly && ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
    ::fchmod(fd.get(), st.st_mode & 07777);
  try {
    // Flushes before the rename, so the new name never points at bytes that are still only in the
    // cache.
    if (!WriteAll(fd.get(), bytes) || ::fsync(fd.get()) != 0)
      throw FileError("Cannot write file \"" + shown + "\": " + ErrnoText());
    // Closes explicitly so a close error can still be reported. After release the Fd closes
    // nothing.
    if (::close(fd.release()) != 0) throw FileError("Cannot write file \"" + shown + "\": " + ErrnoText());
    if (gBeforeRename) gBeforeRename(temp);
    // With RENAME_NOREPLACE, renameat2 fails with EEXIST instead of replacing, so an existing file
    // or link stays in place.
    const int rc = replace ? ::renameat(dirFd, temp.c_str(), dirFd, name.c_str())
                           : ::renameat2(dirFd, temp.c_str(), dirFd, name.c_str(), RENAME_NOREPLACE);
    if (rc != 0) {
      if (!replace && errno == EEXIST) throw FileError("The file \"" + shown + "\" already exists.");
      throw FileError("Cannot replace file \"" + shown + "\": " + ErrnoText());
    }
  } catch (...) {
    ::unlinkat(dirFd, temp.c_str(), 0);
    // The temporary file has just been removed, so any failure here, a throwing hook included,
    // leaves no stray file behind.
    throw;
  }
  // Make the rename itself durable.
  ::fsync(dirFd);
}

void WriteWholeFile(const std::filesystem::path& path, std::string_view bytes) {
  WriteWholeFileWithMode(path, bytes, false);
}

void WriteWholeFileOwnerOnly(const std::filesystem::path& path, std::string_view bytes) {
  WriteWholeFileWithMode(path, bytes, true);
}

void AppendToFile(const std::filesystem::path& path, std::string_view bytes) {
  std::lock_guard lock(FileWriteLock());
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
  // WriteAll's result is also dropped, so a short or failed write passes as silently as a failed
  // open.
  if (fd.get() < 0) return;
  WriteAll(fd.get(), bytes);
}

std::optional<std::string> ReadWholeFile(const std::filesystem::path& path) {
  std::error_code ec;
  // A failing existence check (ec set) also counts as a missing file.
  if (!std::filesystem::exists(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) throw FileError("Cannot open file \"" + path.string() + "\": " + ErrnoText());
  // Reads through stream-buffer iterators in binary mode, so carriage returns and NUL bytes come
  // back exactly as stored.
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw FileError("Cannot read file \"" + path.string() + "\"");
  return data;
}

}  // namespace ward::platform

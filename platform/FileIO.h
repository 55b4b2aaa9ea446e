#pragma once
// Whole-file writes and appends of a program share one process-wide lock, so that a log append and a
// configuration save never interleave their bytes.
#include <filesystem>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace ward::platform {

class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The lock every whole-file write and append of this process takes.
std::recursive_mutex& FileWriteLock();

// Replaces the whole content of path with bytes. The bytes go to a temporary file in the same folder,
// are flushed to disk, and the temporary file is renamed over path: a failed or interrupted write never
// leaves a truncated file. Throws FileError naming the file and the reason.
void WriteWholeFile(const std::filesystem::path& path, std::string_view bytes);

// As WriteWholeFile, but the file ends up readable and writable by its owner only (mode 0600), whatever
// the replaced file's permissions were: for private keys and other secrets.
void WriteWholeFileOwnerOnly(const std::filesystem::path& path, std::string_view bytes);

// As WriteWholeFile for the file name in the folder open as dirFd: the temporary file, the rename and
// the flush of the folder all go through the handle, so a folder swapped for a link meanwhile cannot
// redirect the write. name is a single name. With replace false an existing file (or link) is left
// alone and FileError thrown. shown names the file in error messages.
void WriteFileAt(int dirFd, const std::string& name, std::string_view bytes, bool ownerOnly, bool replace,
                 const std::string& shown);

// Appends bytes, creating a missing file. When the file cannot be opened nothing is written and no
// error is reported.
void AppendToFile(const std::filesystem::path& path, std::string_view bytes);

// Reads every byte of a file; std::nullopt when it does not exist. Throws FileError when it exists but
// cannot be read.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path);

// Test hook: called with the temporary file's name after it is written and flushed, before the rename. A hook
// that throws simulates an interruption at the worst moment.
void SetBeforeRenameHookForTests(void (*hook)(const std::filesystem::path& tempFile));

}  // namespace ward::platform

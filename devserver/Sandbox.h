#pragma once
// The server machine's file system as the management clients see it: Windows paths ("C:\ProgramData\")
// over a sandbox folder that holds one sub-folder per drive letter (<root>/C, <root>/D, ...). Every path
// a client sends goes through Resolve, which refuses anything that could name a place outside the
// sandbox: ".." components, UNC and device paths, other drives, alternate data streams, reserved device
// names, and symbolic links whose target lies outside the drive folder.
//
// A path is never checked and then used by name: the walk opens each folder relative to the handle of
// the one before it without following links, resolves a link itself (still beneath the drive's handle),
// and hands back the handle of the folder that holds the result. Listing, reading and writing go
// through that handle, so a link swapped meanwhile can redirect nothing outside the drive.
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ward::devserver {

// A path that was refused or does not exist. The text is safe to send back to the client.
class SandboxError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A well-formed path inside the sandbox that names nothing.
class SandboxNotFound : public SandboxError {
 public:
  using SandboxError::SandboxError;
};

// The record Browse answers, all UTF-8 text.
struct BrowseListing {
  std::string realpath;  // the folder listed, ending with "\"; "%DRIVES%" for the drive list
  std::string drives;    // "C:\,D:\" for the drive list, else empty
  std::string folders;   // one full path per line (CR LF between lines)
  std::string files;     // the same, only the names the filter accepts
};

class Sandbox {
 public:
  // The start location "%PROGDATA%" stands for.
  static constexpr std::string_view kProgData = "C:\\ProgramData\\Wardmere\\";
  static constexpr std::string_view kDrivesToken = "%DRIVES%";

  // root must exist; it is made absolute and canonical once here.
  explicit Sandbox(const std::filesystem::path& root);

  const std::filesystem::path& Root() const { return root_; }

  // Drive letters present, ascending ('C', 'D', ...): every single-letter folder of the root.
  std::vector<char> Drives() const;

  // An open folder handle, shared by the results that came from one walk.
  class Handle {
   public:
    explicit Handle(int fd) : fd_(fd) {}
    ~Handle();
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    int Fd() const { return fd_; }

   private:
    int fd_;
  };

  struct Resolved {
    std::filesystem::path host;  // where it was on this machine when resolved: for messages only
    std::string windows;         // the Windows form with the names as stored, no trailing "\"
    bool exists = false;
    bool isFolder = false;
    // A folder: its own handle, name empty. A file (or one to create): the handle of the folder that
    // holds it and its name there (a link's target, when the path named a link).
    std::shared_ptr<const Handle> folder;
    std::string name;
    // Where the walk stood, for resolving the links of a listing: the drive's handle and the stored
    // names from it to folder.
    std::shared_ptr<const Handle> drive;
    std::vector<std::string> hostNames;
  };

  // Resolves the path of an existing file or folder. Names match without regard to ASCII case, as
  // on Windows. Throws SandboxError when the path is refused or does not exist.
  Resolved Resolve(std::string_view windowsPath) const;

  // As Resolve, but the last component may be missing (a file about to be created); its folder must
  // exist. A last component that exists as a folder is refused.
  Resolved ResolveForCreate(std::string_view windowsPath) const;

  // The whole content of a file Resolve found, at most maxBytes. Throws SandboxError when it is not a
  // regular file any more, cannot be read, or is larger.
  static std::string ReadFile(const Resolved& file, size_t maxBytes);
  // Writes bytes (owner-only) as the file ResolveForCreate found, through a temporary file in the same
  // folder handle; with replace false an existing file is left alone. Throws platform::FileError.
  static void WriteFile(const Resolved& file, std::string_view bytes, bool replace);
  // The same folder and another name in it ("key" -> "key.bak").
  static Resolved Sibling(const Resolved& file, const std::string& name);
  // Removes the file; no error when it is gone.
  static void RemoveFile(const Resolved& file);

  // The Browse answer for a folder path, "%DRIVES%" or "%PROGDATA%". A folder that does not exist (or
  // a file) is answered with the listing of its nearest existing parent folder. filter holds Windows wildcard
  // patterns separated by ";" ("*" and "?"; empty means all) and applies to file names only.
  BrowseListing Browse(std::string_view path, std::string_view filter) const;

 private:
  Resolved ResolveImpl(std::string_view windowsPath, bool forCreate) const;

  std::filesystem::path root_;
};

// True when name matches one of the ";"-separated Windows wildcard patterns ("*", "?"; letters
// compared without regard to ASCII case; "*.*" matches every name, also one without a dot).
bool MatchesFilter(std::string_view name, std::string_view filter);

}  // namespace ward::devserver

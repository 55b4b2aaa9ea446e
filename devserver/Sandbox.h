#pragma once
// The server machine's file system as the management clients see it: Windows paths ("C:\ProgramData\")
// over a sandbox folder that holds one sub-folder per drive letter (<root>/C, <root>/D, ...). Every path
// a client sends goes through Resolve, which refuses anything that could name a place outside the
// sandbox: ".." components, UNC and device paths, other drives, alternate data streams, reserved device
// names, and symbolic links whose target lies outside the drive folder.
#include <filesystem>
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

  struct Resolved {
    std::filesystem::path host;  // where it is on this machine
    std::string windows;         // the Windows form with the names as stored, no trailing "\"
    bool exists = false;
    bool isFolder = false;
  };

  // Resolves the path of an existing file or folder. Names match without regard to ASCII case, as
  // on Windows. Throws SandboxError when the path is refused or does not exist.
  Resolved Resolve(std::string_view windowsPath) const;

  // As Resolve, but the last component may be missing (a file about to be created); its folder must
  // exist. A last component that exists as a folder is refused.
  Resolved ResolveForCreate(std::string_view windowsPath) const;

  // The Browse answer for a folder path, "%DRIVES%" or "%PROGDATA%". A folder that does not exist (or
  // a file) is answered with the listing of its nearest existing parent folder. filter holds Windows wildcard
  // patterns separated by ";" ("*" and "?"; empty means all) and applies to file names only.
  BrowseListing Browse(std::string_view path, std::string_view filter) const;

 private:
  Resolved ResolveImpl(std::string_view windowsPath, bool forCreate) const;
  bool InsideDrive(const std::filesystem::path& candidate, const std::filesystem::path& driveRoot) const;

  std::filesystem::path root_;
};

// True when name matches one of the ";"-separated Windows wildcard patterns ("*", "?"; letters
// compared without regard to ASCII case; "*.*" matches every name, also one without a dot).
bool MatchesFilter(std::string_view name, std::string_view filter);

}  // namespace ward::devserver

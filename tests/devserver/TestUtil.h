/*
 * Small file helpers for the devserver tests: WriteFile creates missing parent folders and
 * replaces the file, AppendFile adds bytes after what is there, and ReadFile returns all the bytes
 * unchanged.
 */
#pragma once
// Shared helpers of the devserver tests.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include "tests/common/TempDir.h"

namespace ward::devserver::test {

using ::ward::test::TempDir;

inline void WriteFile(const std::filesystem::path& p, std::string_view bytes) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// Opens in append mode, so earlier content stays; unlike WriteFile it creates no parent folders.
inline void AppendFile(const std::filesystem::path& p, std::string_view bytes) {
  std::ofstream(p, std::ios::binary | std::ios::app) << bytes;
}

inline std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace ward::devserver::test

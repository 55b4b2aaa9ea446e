#pragma once
// The log page's lines: an append-only store that keeps the bytes of all lines in large blocks and one
// small index entry per line, so that a day of log lines costs little more than the bytes themselves.
// Plain C++: the Qt model of the page reads from it. Lines are kept exactly as the server sent them
// (bytes in the ANSI code page), so that a save gives them back byte for byte.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string_view>
#include <vector>

namespace ward::console {

class TLogLineStore {
 public:
  // Size of one block of line bytes; a longer line gets a block of its own.
  static constexpr size_t kBlockBytes = size_t{1} << 20;

  void Append(std::string_view line);
  size_t Count() const { return index_.size(); }
  // Valid until the next Clear.
  std::string_view Line(size_t row) const {
    const Entry& e = index_[row];
    return {blocks_[e.block].get() + e.offset, e.length};
  }
  void Clear();
  // Bytes held: the blocks (their whole capacity) and the index.
  size_t MemoryBytes() const;

 private:
  struct Entry {
    uint32_t block;
    uint32_t offset;
    uint32_t length;
  };
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::vector<size_t> blockCapacity_;
  size_t lastUsed_ = 0;  // bytes used in the last block
  // A deque grows in small chunks: no doubling copy of a large index while lines stream in.
  std::deque<Entry> index_;
};

// Splits a GetLog answer into lines at CR, LF or CR LF. A break at the very end makes no extra empty
// line; empty lines inside make empty lines.
template <typename Fn>
void SplitLogText(std::string_view text, Fn&& line) {
  size_t start = 0;
  const size_t n = text.size();
  while (start < n) {
    size_t end = start;
    while (end < n && text[end] != '\r' && text[end] != '\n') ++end;
    line(text.substr(start, end - start));
    if (end < n && text[end] == '\r' && end + 1 < n && text[end + 1] == '\n') ++end;
    start = end + 1;
  }
}

// The status code of a line: the whole number between its first "{" and the first "}" after it (the
// whole rest when there is none); 0 without "{" or when that part is not a number.
int32_t LogLineCode(std::string_view line);

// The text colour of a line by its status code.
enum class TLogColour { Black, Blue, Orange, Red, Normal };
TLogColour LogLineColour(int32_t code);

// What the log page's filter field asks for: every line (empty), a status-code class written "{4xx}"
// (three places, each a digit or x; the code is compared as three digits, so lines without a code count
// as {000}), or else a text found anywhere in the line, letters compared without regard to case.
class TLogFilter {
 public:
  TLogFilter() = default;
  // text: what the administrator typed, in the ANSI code page.
  explicit TLogFilter(std::string_view ansiText);
  bool Empty() const { return kind_ == Kind::All; }
  bool Matches(std::string_view line) const;

 private:
  enum class Kind { All, CodeClass, Text };
  Kind kind_ = Kind::All;
  char pattern_[3] = {};
  std::vector<char> text_;  // lower-cased
};

}  // namespace ward::console

/*
 * Stores log lines in an append-only store: Append copies each line's bytes into large blocks and
 * records block, offset and length in a 32-bit index entry. LogLineCode takes a status code out of
 * a line, and LogLineColour maps it to a colour band. TLogFilter parses the filter text once into
 * a kind, and Matches tests one line against it.
 */
#include "console/log/LogLineStore.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace ward::console {

void TLogLineStore::Append(std::string_view line) {
  // Entry holds the length in 32 bits, so a longer line cannot be indexed.
  if (line.size() > std::numeric_limits<uint32_t>::max()) throw std::length_error("log line too long");
  // A new block is started when the line does not fit in the rest of the last one. Example:
  // 1,048,000 of 1,048,576 bytes used and a 1000-byte line leaves 576, which is too few. The old
  // block's tail stays unused.
  if (blocks_.empty() || blockCapacity_.back() - lastUsed_ < line.size()) {
    // A line longer than kBlockBytes gets a block of exactly its size, leaving no room, so the
    // next non-empty line starts another block.
    const size_t capacity = std::max(kBlockBytes, line.size());
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(capacity));
    blockCapacity_.push_back(capacity);
    lastUsed_ = 0;
  }
  // Skipped for an empty line, whose data() may be null; memcpy with a null pointer is undefined
  // even for zero bytes.
  if (!line.empty()) std::memcpy(blocks_.back().get() + lastUsed_, line.data(), line.size());
  index_.push_back(Entry{static_cast<uint32_t>(blocks_.size() - 1), static_cast<uint32_t>(lastUsed_),
                         static_cast<uint32_t>(line.size())});
  lastUsed_ += line.size();
}

void TLogLineStore::Clear() {
  blocks_.clear();
  blockCapacity_.clear();
  lastUsed_ = 0;
  std::deque<Entry>().swap(index_);  // gives the memory back, not only the elements
}

size_t TLogLineStore::MemoryBytes() const {
  size_t bytes = index_.size() * sizeof(Entry);
  for (size_t c : blockCapacity_) bytes += c;
  return bytes;
}

int32_t LogLineCode(std::string_view line) {
  const size_t open = line.find('{');
  if (open == std::string_view::npos) return 0;
  std::string_view part = line.substr(open + 1);
  if (const size_t close = part.find('}'); close != std::string_view::npos) part = part.substr(0, close);
  size_t i = 0;
  while (i < part.size() && part[i] == ' ') ++i;
  bool negative = false;
  // Example: "{ -12" has no "}", so the part is " -12": spaces are skipped, the sign is taken,
  // then 12, giving -12.
  if (i < part.size() && (part[i] == '-' || part[i] == '+')) negative = part[i++] == '-';
  if (i == part.size()) return 0;
  int64_t value = 0;
  for (; i < part.size(); ++i) {
    const char c = part[i];
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
    // Stops once past 2147483648, so a long run of digits cannot overflow the int64. The value
    // 2147483648 itself is allowed so that int32's minimum can be negated below.
    if (value > int64_t{std::numeric_limits<int32_t>::max()} + 1) return 0;
  }
  if (negative) value = -value;
  // "{-2147483648}" gives -2147483648, while "{2147483648}" gives 0.
  if (value > std::numeric_limits<int32_t>::max() || value < std::numeric_limits<int32_t>::min()) return 0;
  return static_cast<int32_t>(value);
}

TLogColour LogLineColour(int32_t code) {
  if (code >= 0 && code <= 199) return TLogColour::Black;
  if (code >= 200 && code <= 299) return TLogColour::Blue;
  if (code >= 300 && code <= 399) return TLogColour::Orange;
  if (code >= 400 && code <= 499) return TLogColour::Red;
  // Negative codes and codes from 500 up get no colour of their own.
  return TLogColour::Normal;
}

namespace {

char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

TLogFilter::TLogFilter(std::string_view ansiText) {
  if (ansiText.empty()) return;
  // Only exactly five characters in braces, each inner one a digit or x (X too, through Lower).
  // Anything else, such as "{4a1}", becomes a text filter.
  if (ansiText.size() == 5 && ansiText.front() == '{' && ansiText.back() == '}') {
    bool pattern = true;
    for (int i = 0; i < 3; ++i) {
      const char c = Lower(ansiText[static_cast<size_t>(i) + 1]);
      pattern = pattern && ((c >= '0' && c <= '9') || c == 'x');
      pattern_[i] = c;
    }
    if (pattern) {
      kind_ = Kind::CodeClass;
      return;
    }
  }
  kind_ = Kind::Text;
  text_.reserve(ansiText.size());
  // Lower-cased once here; Lower changes only ASCII A to Z, so bytes above 0x7F must match
  // exactly.
  for (char c : ansiText) text_.push_back(Lower(c));
}

bool TLogFilter::Matches(std::string_view line) const {
  switch (kind_) {
    case Kind::All:
      return true;
    case Kind::CodeClass: {
      const int32_t code = LogLineCode(line);
      // Codes outside 0..999 never match a class. A line without a code gives 0, shown as "000",
      // so "{0xx}" matches it.
      if (code < 0 || code > 999) return false;
      const char digits[3] = {static_cast<char>('0' + code / 100), static_cast<char>('0' + code / 10 % 10),
                              static_cast<char>('0' + code % 10)};
      for (int i = 0; i < 3; ++i) {
        if (pattern_[i] != 'x' && pattern_[i] != digits[i]) return false;
      }
      return true;
    }
    case Kind::Text:
      // Each line byte is lower-cased while comparing, against the already lower-cased text_.
      return std::search(line.begin(), line.end(), text_.begin(), text_.end(),
                         [](char a, char b) { return Lower(a) == b; }) != line.end();
  }
  return false;
}

}  // namespace ward::console

/*
 * Keeps the server log as a bounded, numbered list of lines and feeds it from a file that another
 * program appends to. LogBuffer::Add cleans each line, passes it to the echo and appends it,
 * dropping the oldest line once capacity is passed, while first_ keeps the numbering stable. Since
 * hands out the lines from a reader's cursor onward. LogFeed runs a thread that calls PollOnce
 * every interval; each call reads the new bytes after offset_, splits them into lines and passes
 * each line to Add.
 */
#include "devserver/LogBuffer.h"

#include <algorithm>
#include <ctime>
#include <fstream>

#include "platform/CodePage.h"

namespace ward::devserver {
namespace {

// A longer line is cut; a runaway writer cannot make one line fill the memory.
constexpr size_t kMaxLineBytes = 16 * 1024;

std::string Timestamp() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

}  // namespace

// A capacity of 0 becomes 1, so the newest line is always kept.
LogBuffer::LogBuffer(size_t capacity) : capacity_(capacity > 0 ? capacity : 1) {}

void LogBuffer::Add(std::string_view ansiLine) {
  // The line is cut before control bytes become blanks, and both happen before the lock is taken.
  std::string line(ansiLine.substr(0, kMaxLineBytes));
  for (char& c : line)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  std::lock_guard lock(mutex_);
  if (echo_) echo_(line);
  lines_.push_back(std::move(line));
  // With capacity 2, three adds leave first_ at 1 and End() at 3.
  if (lines_.size() > capacity_) {
    lines_.pop_front();
    ++first_;
  }
}

void LogBuffer::Log(int code, std::string_view utf8Text) {
  Add(Timestamp() + " {" + std::to_string(code) + "} " + platform::Utf8ToAnsi(utf8Text).bytes);
}

uint64_t LogBuffer::End() const {
  std::lock_guard lock(mutex_);
  return first_ + lines_.size();
}

std::string LogBuffer::Since(uint64_t& cursor) const {
  std::lock_guard lock(mutex_);
  std::string out;
  const uint64_t end = first_ + lines_.size();
  for (uint64_t n = cursor < first_ ? first_ : cursor; n < end; ++n) {
    out += lines_[static_cast<size_t>(n - first_)];
    out += "\r\n";
  }
  cursor = end;
  return out;
}

void LogBuffer::SetEcho(std::function<void(const std::string&)> echo) {
  std::lock_guard lock(mutex_);
  echo_ = std::move(echo);
}

LogFeed::LogFeed(std::filesystem::path file, LogBuffer& buffer, std::chrono::milliseconds interval)
    : file_(std::move(file)), buffer_(buffer) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(file_, ec);
  // Starting at the current size skips the lines already there; a missing file starts at 0, so all
  // of it is read once it appears.
  offset_ = ec ? 0 : size;
  thread_ = std::thread([this, interval] {
    std::unique_lock lock(stopMutex_);
    // The lock is released around PollOnce, so the destructor can set stop_ and wake the thread
    // without waiting for a poll to finish.
    while (!stopCv_.wait_for(lock, interval, [this] { return stop_; })) {
      lock.unlock();
      PollOnce();
      lock.lock();
    }
  });
}

LogFeed::~LogFeed() {
  {
    std::lock_guard lock(stopMutex_);
    stop_ = true;
  }
  stopCv_.notify_all();
  thread_.join();
}

void LogFeed::PollOnce() {
  std::lock_guard lock(pollMutex_);
  std::error_code ec;
  const auto size = std::filesystem::file_size(file_, ec);
  if (ec) return;        // not there (yet)
  if (size < offset_) {  // replaced or truncated
    offset_ = 0;
    partial_.clear();
  }
  if (size == offset_) return;
  std::ifstream in(file_, std::ios::binary);
  if (!in) return;
  in.seekg(static_cast<std::streamoff>(offset_));
  // At most 1 MiB a look, so a huge append is taken in steps.
  const auto want = std::min<uint64_t>(size - offset_, 1024 * 1024);
  std::string chunk(static_cast<size_t>(want), '\0');
  in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
  chunk.resize(static_cast<size_t>(in.gcount()));
  offset_ += chunk.size();
  partial_ += chunk;
  size_t start = 0;
  for (size_t i = 0; i < partial_.size(); ++i) {
    if (partial_[i] != '\n' && partial_[i] != '\r') continue;
    // A CR at the end stays in partial_, so a CR LF split across two reads counts as one break.
    if (partial_[i] == '\r' && i + 1 == partial_.size()) break;  // its LF may come next time
    buffer_.Add(std::string_view(partial_).substr(start, i - start));
    // CR LF is one break.
    if (partial_[i] == '\r' && i + 1 < partial_.size() && partial_[i + 1] == '\n') ++i;
    start = i + 1;
  }
  partial_.erase(0, start);
  // A tail over 16 KiB is added as one line, and Add cuts it to kMaxLineBytes.
  if (partial_.size() > 16 * 1024) {  // a line without end: hand it out in pieces
    buffer_.Add(partial_);
    partial_.clear();
  }
}

}  // namespace ward::devserver

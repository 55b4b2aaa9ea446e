#pragma once
// The server log that GetLog hands out: a bounded buffer of numbered lines, each session reading the
// lines added since its previous read. Lines are bytes in the ANSI code page, as they go on the wire.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace ward::devserver {

class LogBuffer {
 public:
  explicit LogBuffer(size_t capacity = 20000);

  // Adds one line of ANSI bytes. Line breaks and other control characters inside it become blanks,
  // so that no text a client sent can forge a line of its own.
  void Add(std::string_view ansiLine);
  // The server's own activity: "YYYY-MM-DD hh:mm:ss {code} text", the UTF-8 text in the code page.
  void Log(int code, std::string_view utf8Text);

  // The number the next line will get.
  uint64_t End() const;
  // Every line numbered cursor or later still held, each ended by CR LF; cursor moves past them.
  std::string Since(uint64_t& cursor) const;

  // Called with each added line (UTF-8 not guaranteed), outside the buffer's lock order concerns: the
  // echo runs under the buffer lock, so it must not call back into the buffer.
  void SetEcho(std::function<void(const std::string&)> echo);

 private:
  mutable std::mutex mutex_;
  size_t capacity_;
  uint64_t first_ = 0;  // number of lines_.front()
  std::deque<std::string> lines_;
  std::function<void(const std::string&)> echo_;
};

// Follows a text file that another program appends to (as "tail -f" does) and adds each complete new
// line to a LogBuffer. Lines already in the file when following starts are not added. A file that
// shrinks is taken as replaced and read again from its start; a missing file is waited for.
class LogFeed {
 public:
  LogFeed(std::filesystem::path file, LogBuffer& buffer,
          std::chrono::milliseconds interval = std::chrono::milliseconds(200));
  ~LogFeed();
  LogFeed(const LogFeed&) = delete;
  LogFeed& operator=(const LogFeed&) = delete;

  // One look at the file; the thread calls it every interval.
  void PollOnce();

 private:
  std::filesystem::path file_;
  LogBuffer& buffer_;
  std::mutex pollMutex_;
  uint64_t offset_ = 0;
  std::string partial_;
  std::mutex stopMutex_;
  std::condition_variable stopCv_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace ward::devserver

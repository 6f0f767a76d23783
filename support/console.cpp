#include "support/console.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <streambuf>
#include <thread>

#include "support/platform.h"
#include "support/short_lock.h"

namespace {

// How long the background writer lets concurrent requests' lines gather
// before it writes them.
constexpr auto kGatherTime = std::chrono::milliseconds(2);
// A write buffer larger than this after a burst is given back.
constexpr size_t kKeptBytes = 1024 * 1024;

// Lines queued for standard output, and the order of every write to it.
class QueuedLines {
 public:
  // Appends line (whole, end-of-line included) for the calling thread.
  void Queue(const std::string& line);
  // Writes the queued lines if they are all the calling thread's.
  void WriteIfOwn();
  // Writes the queued lines, then `then` (may be empty), in one turn.
  void WriteAll(const std::string& then = std::string());

 private:
  // Takes the queued lines into writing_ and writes them; the caller holds
  // write_mutex_.
  void WriteQueuedLocked();
  // Writes every queue the others leave to it, kGatherTime after the first.
  void Run();

  // One write to standard output at a time, in the order lines were queued.
  std::mutex write_mutex_;
  std::string writing_;  // under write_mutex_: reused from write to write
  std::mutex mutex_;
  std::condition_variable mixed_;  // the queue holds more than one thread's lines
  std::string queued_;
  int64_t queued_lines_ = 0;
  std::thread::id owner_;  // of the first queued line
  bool mixed_lines_ = false;
  bool writer_started_ = false;
  std::atomic<int64_t> unwritten_{0};
};

QueuedLines& Queued() {
  // Lives as long as the process: its writer thread is never joined.
  static QueuedLines* queued = new QueuedLines;
  return *queued;
}

void QueuedLines::Queue(const std::string& line) {
  bool wake = false;
  bool start = false;
  {
    const std::unique_lock<std::mutex> lock = LockShort(mutex_);
    const std::thread::id self = std::this_thread::get_id();
    if (queued_.empty()) {
      owner_ = self;
    } else if (!mixed_lines_ && owner_ != self) {
      mixed_lines_ = wake = true;
    }
    queued_ += line;
    ++queued_lines_;
    start = !writer_started_;
    writer_started_ = true;
  }
  unwritten_.fetch_add(1, std::memory_order_relaxed);
  if (start) {
    // With the first queued line: whatever is still queued at exit is
    // written then, whoever queued it.
    platform::ReportInCrash("console lines not written", &unwritten_);
    std::atexit([] { Queued().WriteAll(); });
    std::thread([this] { Run(); }).detach();
  }
  if (wake) mixed_.notify_one();
}

void QueuedLines::WriteIfOwn() {
  {
    const std::unique_lock<std::mutex> lock = LockShort(mutex_);
    if (queued_.empty() || mixed_lines_ || owner_ != std::this_thread::get_id()) return;
  }
  std::lock_guard<std::mutex> write(write_mutex_);
  WriteQueuedLocked();
}

void QueuedLines::WriteAll(const std::string& then) {
  std::lock_guard<std::mutex> write(write_mutex_);
  WriteQueuedLocked();
  if (!then.empty()) platform::WriteFully(fileno(stdout), then.data(), then.size());
}

void QueuedLines::WriteQueuedLocked() {
  int64_t lines;
  {
    const std::unique_lock<std::mutex> lock = LockShort(mutex_);
    writing_.swap(queued_);
    lines = queued_lines_;
    queued_lines_ = 0;
    mixed_lines_ = false;
  }
  if (writing_.empty()) return;
  platform::WriteFully(fileno(stdout), writing_.data(), writing_.size());
  unwritten_.fetch_sub(lines, std::memory_order_relaxed);
  writing_.clear();
  if (writing_.capacity() > kKeptBytes) std::string().swap(writing_);
}

void QueuedLines::Run() {
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      mixed_.wait(lock, [this] { return mixed_lines_; });
    }
    std::this_thread::sleep_for(kGatherTime);
    WriteAll();
  }
}

// Sits between std::cout and its own buffer: writes the queued lines and
// ends an open line before the next output.  Unbuffered: every write goes
// straight through, so lines keep their order with C stdio and between
// threads as before.
class LineCloser : public std::streambuf {
 public:
  explicit LineCloser(std::streambuf* out) : out_(out) {}
  void Open() { open_ = true; }
  // Whether a line was open; it is closed by the caller's output.
  bool TakeOpen() { return open_.exchange(false); }

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    Prepare();
    return out_->sputc(traits_type::to_char_type(c));
  }
  std::streamsize xsputn(const char* data, std::streamsize size) override {
    if (size > 0) Prepare();
    return out_->sputn(data, size);
  }
  int sync() override { return out_->pubsync(); }

 private:
  void Prepare() {
    Queued().WriteAll();
    if (open_.exchange(false)) out_->sputc('\n');
  }

  std::streambuf* out_;
  std::atomic<bool> open_{false};
};

LineCloser& Closer() {
  // Lives as long as the process: std::cout is used until exit.
  static LineCloser* closer = [] {
    auto* installed = new LineCloser(std::cout.rdbuf());
    std::cout.rdbuf(installed);
    return installed;
  }();
  return *closer;
}

// text and an end-of-line, after one ending a line left open.
std::string WholeLine(const std::string& text) {
  std::string line;
  line.reserve(text.size() + 2);
  if (Closer().TakeOpen()) line += '\n';
  line += text;
  line += '\n';
  return line;
}

}  // namespace

void PrepareConsole() { std::setvbuf(stdout, nullptr, _IONBF, 0); }

void WriteConsoleLine(const std::string& text) { Queued().WriteAll(WholeLine(text)); }

void WriteConsoleLines(const std::vector<std::string>& lines) {
  if (lines.empty()) return;
  std::string text = WholeLine(lines.front());
  for (size_t i = 1; i < lines.size(); ++i) {
    text += lines[i];
    text += '\n';
  }
  Queued().WriteAll(text);
}

void WriteOpenLine(const std::string& text) {
  LineCloser& closer = Closer();
  std::cout << text << std::flush;
  closer.Open();
}

void QueueConsoleLine(const std::string& text) { Queued().Queue(WholeLine(text)); }

void WriteOwnConsoleLines() { Queued().WriteIfOwn(); }

void FlushConsole() { Queued().WriteAll(); }

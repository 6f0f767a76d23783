#include "support/log_writer.h"

#include <utility>

#include "support/log_layout.h"
#include "support/platform.h"
#include "support/short_lock.h"

namespace {

std::atomic<int64_t> g_unwritten{0};
// The writer now in use; a thread's record of an older one is stale.
std::atomic<LogWriter*> g_live_writer{nullptr};

// The writer and sequence of the calling thread's latest queued event.
thread_local LogWriter* t_last_writer = nullptr;
thread_local uint64_t t_last_sequence = 0;

}  // namespace

LogWriter::LogWriter(const std::string& name, const std::string& path, size_t max_file_size,
                     unsigned int max_backup_index, int mode)
    : log4cpp::LayoutAppender(name),
      path_(path),
      max_file_size_(max_file_size),
      max_backup_index_(max_backup_index),
      mode_(mode) {
  Open();
  thread_ = std::thread([this] { Run(); });
  g_live_writer.store(this);
}

LogWriter::~LogWriter() {
  LogWriter* self = this;
  g_live_writer.compare_exchange_strong(self, nullptr);
  close();
}

const std::atomic<int64_t>& LogWriter::Unwritten() { return g_unwritten; }

void LogWriter::WaitUntilWritten() {
  if (t_last_writer != nullptr && t_last_writer == g_live_writer.load()) {
    t_last_writer->WaitFor(t_last_sequence);
  }
}

void LogWriter::WaitFor(uint64_t sequence) {
  // Group commit: a waiting thread writes what is queued itself unless
  // another thread is already writing, so one write() serves every line
  // queued meanwhile and a lone client pays no hand-over to the writer.
  // While another thread writes, this one spins for a while before it
  // sleeps: on a busy server most writes end within the spin.
  const auto spin_until = std::chrono::steady_clock::now() + kSpinWait;
  for (;;) {
    if (written_.load(std::memory_order_acquire) >= sequence) return;
    if (!writing_.load(std::memory_order_acquire)) {
      std::unique_lock<std::mutex> lock = LockShort(mutex_);
      if (written_.load(std::memory_order_acquire) >= sequence) return;
      if (!writing_ && !pending_.ends.empty()) {
        WriteQueued(&lock);
        continue;
      }
    }
    if (std::chrono::steady_clock::now() >= spin_until) break;
    std::this_thread::yield();
  }
  std::unique_lock<std::mutex> lock = LockShort(mutex_);
  while (written_.load(std::memory_order_acquire) < sequence) {
    if (!writing_ && !pending_.ends.empty()) {
      WriteQueued(&lock);
    } else {
      drained_.wait(lock);
    }
  }
}

void LogWriter::WriteQueued(std::unique_lock<std::mutex>* lock) {
  writing_ = true;
  batch_.text.swap(pending_.text);
  batch_.ends.swap(pending_.ends);
  const size_t count = batch_.ends.size();
  const uint64_t last = queued_sequence_;
  const bool was_full = count >= kMaxQueued;
  lock->unlock();
  if (was_full) room_.notify_all();
  WriteBatch(batch_);
  g_unwritten.fetch_sub(static_cast<int64_t>(count), std::memory_order_relaxed);
  batch_.text.clear();
  batch_.ends.clear();
  // Given back outside the lock: a burst's buffer is not kept for ever.
  if (batch_.text.capacity() > kKeptBatchBytes) Lines().text.swap(batch_.text);
  if (batch_.ends.capacity() > kMaxQueued / 4) Lines().ends.swap(batch_.ends);
  // The turn ends before the lock is taken again: taking it can mean
  // waiting for a thread that logs a burst (a listing) and being woken on
  // its busy processor, and requests waiting for their lines would wait
  // that long as well.  Waiters check both under the lock before they
  // sleep, and are notified once it is taken, so none misses the change.
  written_.store(last, std::memory_order_release);
  writing_.store(false, std::memory_order_release);
  RelockShort(lock);
  drained_.notify_all();
  if (stopping_) queued_.notify_one();
}

void LogWriter::_append(const log4cpp::LoggingEvent& event) {
  Queue(event.priority, event.timeStamp, event.message, &event);
}

void LogWriter::Append(log4cpp::Priority::Value priority, std::string message) {
  if (priority > getThreshold()) return;  // as the appender's own doAppend
  Queue(priority, log4cpp::TimeStamp(), message, nullptr);
}

void LogWriter::Queue(log4cpp::Priority::Value priority, const log4cpp::TimeStamp& time,
                      const std::string& message, const log4cpp::LoggingEvent* event) {
  uint64_t sequence;
  bool wake;
  {
    std::unique_lock<std::mutex> lock = LockShort(mutex_);
    room_.wait(lock, [&] { return pending_.ends.size() < kMaxQueued || stopping_; });
    if (stopping_) return;
    // Formatted here, with the lock held: the log's own layout is a few
    // appends; another layout is not known to be safe on several threads.
    if (auto* layout = dynamic_cast<LineLayout*>(&_getLayout())) {
      layout->AppendLine(priority, time, message, &pending_.text);
    } else if (event != nullptr) {
      pending_.text += _getLayout().format(*event);
    } else {
      log4cpp::LoggingEvent made(getName(), message, "", priority);
      made.timeStamp = time;
      pending_.text += _getLayout().format(made);
    }
    pending_.ends.push_back(pending_.text.size());
    sequence = ++queued_sequence_;
    wake = writer_asleep_ || sequence % (kMaxQueued / 4) == 0;
    writer_asleep_ = false;
  }
  g_unwritten.fetch_add(1, std::memory_order_relaxed);
  // The writer thread is woken at once only by a filling queue or from its
  // idle sleep; otherwise it comes round within kWriterPeriod.  Most lines
  // are written before that by the request that waits for them (a
  // hand-over to the writer on every line would cost each request two more
  // thread switches).
  if (wake) queued_.notify_one();
  t_last_writer = this;
  t_last_sequence = sequence;
}

void LogWriter::Run() {
  // Lines that no reply waits for (start-up, scans, shutdown) are written
  // here as soon as they are queued.
  // After kIdlePeriods with nothing queued it sleeps until a line comes,
  // so that an idle server does not wake every few milliseconds.
  std::unique_lock<std::mutex> lock(mutex_);
  int quiet_periods = 0;
  for (;;) {
    const auto ready = [&] { return (!pending_.ends.empty() || stopping_) && !writing_; };
    if (quiet_periods >= kIdlePeriods) {
      writer_asleep_ = true;
      queued_.wait(lock, [&] { return !writer_asleep_ || stopping_; });
      writer_asleep_ = false;
      quiet_periods = 0;
    }
    queued_.wait_for(lock, kWriterPeriod, ready);
    if (writing_ || (pending_.ends.empty() && !stopping_)) {
      if (pending_.ends.empty()) ++quiet_periods;
      continue;
    }
    quiet_periods = 0;
    if (pending_.ends.empty()) return;  // stopping, and everything is written
    WriteQueued(&lock);
  }
}

void LogWriter::WriteBatch(const Lines& batch) {
  // Lines go out together, except that the file rolls after the line that
  // reaches its size limit, as the rolling appender does.
  size_t from = 0;  // the first byte not yet written
  size_t line_start = 0;
  for (const size_t end : batch.ends) {
    file_size_ += end - line_start;
    line_start = end;
    if (file_size_ >= max_file_size_) {
      platform::WriteFully(fd_, batch.text.data() + from, end - from);
      from = end;
      RollOver();
    }
  }
  if (from < batch.text.size()) {
    platform::WriteFully(fd_, batch.text.data() + from, batch.text.size() - from);
  }
}

void LogWriter::Open() {
  fd_ = platform::OpenForAppend(path_, mode_);
  file_size_ = fd_ >= 0 ? platform::OpenFileSize(fd_) : 0;
}

void LogWriter::RollOver() {
  platform::CloseFile(fd_);
  if (max_backup_index_ > 0) {
    const std::string oldest = path_ + "." + std::to_string(max_backup_index_);
    platform::RemovePath(oldest);
    for (unsigned int i = max_backup_index_; i > 1; --i) {
      platform::RenamePath(path_ + "." + std::to_string(i - 1), path_ + "." + std::to_string(i));
    }
    platform::RenamePath(path_, path_ + ".1");
  }
  Open();
}

void LogWriter::close() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return;
    stopping_ = true;
  }
  queued_.notify_all();
  room_.notify_all();
  drained_.notify_all();
  if (thread_.joinable()) thread_.join();
  drained_.notify_all();
  platform::CloseFile(fd_);
  fd_ = -1;
}

// LogWriter: the log file's appender, off the request path.
//
// Threads that log format their line and queue it.  The queued lines are
// written in order, one write() per batch, by a request waiting for its own
// lines or else by a writer thread within a few milliseconds.  The file
// rolls as the rolling appender does (10485760 bytes, one backup), its size
// kept here instead of asked of the file system for every line.  Every line
// is written, in order: when the queue is full, the logging thread waits.
// WaitUntilWritten lets a thread wait until its own lines are in the file
// (the server calls it before sending a reply, outside the dispatch lock).
//
// Thread-safe.  Destruction (or close()) writes everything still queued.
// One writer is live at a time (the log has one file).

#ifndef KXOES_SUPPORT_LOG_WRITER_H_
#define KXOES_SUPPORT_LOG_WRITER_H_

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <log4cpp/LayoutAppender.hh>
#include <log4cpp/LoggingEvent.hh>
#include <log4cpp/Priority.hh>
#include <log4cpp/TimeStamp.hh>

class LogWriter : public log4cpp::LayoutAppender {
 public:
  // Opens (appending, creating with mode) path; rolls at max_file_size
  // into path + ".1", ... up to max_backup_index backups.
  LogWriter(const std::string& name, const std::string& path, size_t max_file_size,
            unsigned int max_backup_index, int mode);
  ~LogWriter() override;

  // Queues one line as the appender would from a logging event (the time is
  // taken now), without a category in between: the server logs through
  // this, so concurrent requests share no lock but the queue's.
  void Append(log4cpp::Priority::Value priority, std::string message);

  // Queued events of the calling thread are in the file when this returns.
  static void WaitUntilWritten();
  // Lines queued but not yet written, across every writer: read by the
  // crash handler, so it is a lock-free counter.
  static const std::atomic<int64_t>& Unwritten();

  // Writes what is queued, ends the writer thread and closes the file;
  // later events are dropped.
  void close() override;

 protected:
  void _append(const log4cpp::LoggingEvent& event) override;

 private:
  // Queued lines: their text back to back, formatted by the threads that
  // log them, and where each ends.  Once the buffers have grown nothing is
  // allocated or freed per line (a string per line, allocated by the thread
  // that logged it and freed by the one that wrote it, cost a lock of the
  // other thread's arena in the system's allocator).
  struct Lines {
    std::string text;
    std::vector<size_t> ends;
  };

  // Queues one line; the log's own layout formats it with the message as
  // it stands, any other layout formats event (the line made from it).
  void Queue(log4cpp::Priority::Value priority, const log4cpp::TimeStamp& time,
             const std::string& message, const log4cpp::LoggingEvent* event);
  void Run();
  // Takes the queue and writes it with the lock released; only one thread
  // writes at a time.  *lock is held on entry and on return.
  void WriteQueued(std::unique_lock<std::mutex>* lock);
  void WriteBatch(const Lines& batch);
  void Open();
  void RollOver();
  void WaitFor(uint64_t sequence);

  const std::string path_;
  const size_t max_file_size_;
  const unsigned int max_backup_index_;
  const int mode_;
  int fd_ = -1;
  size_t file_size_ = 0;

  // At most this many events wait; a logging thread waits for room.
  static constexpr size_t kMaxQueued = 65536;
  // A batch buffer larger than this after a burst is given back.
  static constexpr size_t kKeptBatchBytes = 1024 * 1024;
  // How long a thread waiting for its lines spins (yielding the processor)
  // before it sleeps: another thread's write() takes microseconds, a sleep
  // and a wake-up cost two thread switches.
  static constexpr std::chrono::microseconds kSpinWait{200};
  // How often the writer thread looks for lines nobody has written.
  static constexpr std::chrono::milliseconds kWriterPeriod{2};
  // Periods without a line after which the writer sleeps until one comes.
  static constexpr int kIdlePeriods = 500;

  std::mutex mutex_;
  std::condition_variable queued_;   // the writer waits for events
  std::condition_variable room_;     // loggers wait for room in the queue
  std::condition_variable drained_;  // loggers wait for their lines
  Lines pending_;
  // The batch being written, kept (emptied) between writes so that its
  // buffers are reused: owned by the thread whose turn it is to write.
  Lines batch_;
  uint64_t queued_sequence_ = 0;  // of the last event queued
  // Of the last event written.  Stored without the lock by the thread
  // whose turn it was, once its batch is in the file.
  std::atomic<uint64_t> written_{0};
  // A thread is writing a batch: set under mutex_, cleared by that thread
  // when its batch is in the file (without the lock); read without it by
  // waiters deciding whether to take the lock.
  std::atomic<bool> writing_{false};
  bool writer_asleep_ = false;  // the writer thread waits for the next line
  bool stopping_ = false;
  std::thread thread_;
};

#endif  // KXOES_SUPPORT_LOG_WRITER_H_

#include "support/log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <utility>

#include <log4cpp/Category.hh>
#include <log4cpp/Priority.hh>

#include "support/config.h"
#include "support/log_layout.h"
#include "support/log_writer.h"
#include "support/platform.h"
#include "support/text.h"

namespace {

constexpr const char* kCategoryName = "m3kframe";
constexpr const char* kAppenderName = "m3k";
constexpr const char* kLogFileName = "KxOESServer.log";
constexpr size_t kMaxFileSize = 10485760;
constexpr unsigned int kMaxBackupIndex = 1;
// Readable by the server's group (operators), not by every user.
constexpr int kFileMode = 0640;
constexpr int kFolderMode = 0750;

// Null until InitLog has run: nothing is logged before that.
log4cpp::Category* g_logger = nullptr;
// The category's appender, written to directly: going through the category
// would take its appender-set lock on every line, which every request
// would then queue on.  The category owns it.
std::atomic<LogWriter*> g_writer{nullptr};
std::once_flag g_category_once;

// Creates the file, when it is missing, with the log's own mode.
bool CanAppend(const std::string& path) {
  const int fd = platform::OpenForAppend(path, kFileMode);
  if (fd < 0) return false;
  platform::CloseFile(fd);
  return true;
}

// A folder named on the command line is created when missing.  When no log
// file can be had there, standard error says why: the log cannot.  The
// path is kept either way (no fallback for a folder the operator chose).
void PrepareLogFolder(const std::string& folder, const std::string& path) {
  std::string problem;
  if (!platform::MakeDirectories(folder, kFolderMode)) {
    const std::string reason = platform::LastErrorText();
    problem = "cannot create the folder " + folder + ": " + reason;
  } else {
    const int fd = platform::OpenForAppend(path, kFileMode);
    if (fd >= 0) {
      platform::CloseFile(fd);
      return;
    }
    const std::string reason = platform::LastErrorText();
    problem = "cannot open " + path + ": " + reason;
  }
  std::cerr << "KxOESServer: no log file: " << problem << std::endl;
}

std::string ChooseLogPath(const std::string& log_folder, const std::string& cur_folder) {
  if (!log_folder.empty()) {
    const std::string path = log_folder.back() == '/' ? log_folder + kLogFileName
                                                      : log_folder + "/" + kLogFileName;
    PrepareLogFolder(log_folder, path);
    return path;
  }
  std::string path = cur_folder + kLogFileName;
  if (CanAppend(path)) return path;
  path = MakeTempDir("KxOESServer") + kLogFileName;
  CanAppend(path);
  return path;
}

bool Enabled(log4cpp::Priority::Value priority) {
  return g_logger != nullptr && g_logger->isPriorityEnabled(priority);
}

void Emit(log4cpp::Priority::Value priority, std::string message) {
  LogWriter* writer = g_writer.load(std::memory_order_acquire);
  if (writer != nullptr) writer->Append(priority, std::move(message));
}

// The level is checked before anything is formatted.
void Write(log4cpp::Priority::Value priority, const char* format, va_list args) {
  if (!Enabled(priority)) return;
  Emit(priority, FormatStringV(format, args));
}

}  // namespace

std::string InitLog(const std::string& log_folder, const std::string& cur_folder) {
  const std::string path = ChooseLogPath(log_folder, cur_folder);
  std::cout << "LogConf: " << path << std::endl;

  std::call_once(g_category_once, [] {
    log4cpp::Category& category = log4cpp::Category::getInstance(kCategoryName);
    category.setAdditivity(false);
    g_logger = &category;
    std::atexit(ShutdownLog);
  });
  if (g_logger == nullptr) {  // shut down earlier in this process
    g_logger = &log4cpp::Category::getInstance(kCategoryName);
  }

  auto* appender = new LogWriter(kAppenderName, path, kMaxFileSize, kMaxBackupIndex, kFileMode);
  platform::ReportInCrash("log lines not written", &LogWriter::Unwritten());
  appender->setLayout(new LineLayout());
  // A second initialisation (tests) replaces the file rather than doubling lines.
  g_writer.store(nullptr, std::memory_order_release);
  g_logger->removeAllAppenders();
  g_logger->addAppender(appender);
  g_writer.store(appender, std::memory_order_release);
  g_logger->setPriority(log4cpp::Priority::INFO);
  return path;
}

void SetLogLevel(const std::string& level_name) {
  if (g_logger == nullptr) return;
  try {
    g_logger->setPriority(log4cpp::Priority::getPriorityValue(level_name));
  } catch (const std::exception&) {
    LogWarn("setLogLevel error. invalid level value");
  }
}

void LogError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Write(log4cpp::Priority::ERROR, format, args);
  va_end(args);
}

void LogWarn(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Write(log4cpp::Priority::WARN, format, args);
  va_end(args);
}

void LogInfo(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Write(log4cpp::Priority::INFO, format, args);
  va_end(args);
}

void LogDebug(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Write(log4cpp::Priority::DEBUG, format, args);
  va_end(args);
}

void LogCallback(int level, std::string message) {
  log4cpp::Priority::Value priority;
  switch (level) {
    case 0: priority = log4cpp::Priority::ERROR; break;
    case 1: priority = log4cpp::Priority::WARN; break;
    case 3: priority = log4cpp::Priority::DEBUG; break;
    default: priority = log4cpp::Priority::INFO; break;
  }
  if (!Enabled(priority)) return;
  // As C text: a message ends at its first zero byte.
  const size_t end = message.find('\0');
  if (end != std::string::npos) message.resize(end);
  Emit(priority, std::move(message));
}

void WaitForLogWritten() { LogWriter::WaitUntilWritten(); }

void ShutdownLog() {
  if (g_logger == nullptr) return;
  g_logger = nullptr;
  g_writer.store(nullptr, std::memory_order_release);
  log4cpp::Category::shutdown();
}

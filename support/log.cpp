#include "support/log.h"

#include <cstdarg>
#include <cstdio>
#include <iostream>
#include <mutex>

#include <log4cpp/Category.hh>
#include <log4cpp/PatternLayout.hh>
#include <log4cpp/Priority.hh>
#include <log4cpp/RollingFileAppender.hh>

#include "support/config.h"
#include "support/text.h"

namespace {

constexpr const char* kCategoryName = "m3kframe";
constexpr const char* kAppenderName = "m3k";
constexpr const char* kLogFileName = "KxOESServer.log";
constexpr const char* kPattern = "%p\t%d{%Y-%m-%d %H:%M:%S,%l} %m\n";
constexpr size_t kMaxFileSize = 10485760;
constexpr unsigned int kMaxBackupIndex = 1;
constexpr mode_t kFileMode = 0644;

// Null until InitLog has run: nothing is logged before that.
log4cpp::Category* g_logger = nullptr;
std::once_flag g_category_once;

bool CanAppend(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "a+");
  if (file == nullptr) return false;
  std::fclose(file);
  return true;
}

std::string ChooseLogPath(const std::string& log_folder, const std::string& cur_folder) {
  if (!log_folder.empty()) {
    // The folder is used as given, neither created nor tested.
    if (log_folder.back() == '/') return log_folder + kLogFileName;
    return log_folder + "/" + kLogFileName;
  }
  std::string path = cur_folder + kLogFileName;
  if (CanAppend(path)) return path;
  path = MakeTempDir("KxOESServer") + kLogFileName;
  CanAppend(path);
  return path;
}

void Write(log4cpp::Priority::Value priority, const char* format, va_list args) {
  if (g_logger == nullptr) return;
  g_logger->log(priority, FormatStringV(format, args));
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

  auto* appender = new log4cpp::RollingFileAppender(kAppenderName, path, kMaxFileSize,
                                                    kMaxBackupIndex, true, kFileMode);
  auto* layout = new log4cpp::PatternLayout();
  layout->setConversionPattern(kPattern);
  appender->setLayout(layout);
  // A second initialisation (tests) replaces the file rather than doubling lines.
  g_logger->removeAllAppenders();
  g_logger->addAppender(appender);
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
  switch (level) {
    case 0: LogError("%s", message.c_str()); break;
    case 1: LogWarn("%s", message.c_str()); break;
    case 3: LogDebug("%s", message.c_str()); break;
    default: LogInfo("%s", message.c_str()); break;
  }
}

void ShutdownLog() {
  if (g_logger == nullptr) return;
  g_logger = nullptr;
  log4cpp::Category::shutdown();
}

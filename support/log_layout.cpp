/*
 * Builds one log line from level, time and message at the end of the caller's buffer; format does
 * the same into a fresh string. The date text is remade only when the second changes, while the
 * milliseconds are worked out for each line.
 */
#include "support/log_layout.h"

#include <cstring>

#include <log4cpp/Priority.hh>

#include "support/platform.h"

std::string LineLayout::format(const log4cpp::LoggingEvent& event) {
  std::string line;
  AppendLine(event.priority, event.timeStamp, event.message, &line);
  return line;
}

void LineLayout::AppendLine(log4cpp::Priority::Value priority, const log4cpp::TimeStamp& time,
                            const std::string& message, std::string* out) {
  // "YYYY-MM-DD HH:MM:SS" of the last second this thread formatted.
  thread_local std::time_t cached_second = -1;
  thread_local char cached_text[32] = {};
  const std::time_t seconds = time.getSeconds();
  if (seconds != cached_second) {
    std::tm local{};
    if (!platform::LocalTime(seconds, &local) ||
        std::strftime(cached_text, sizeof(cached_text), "%Y-%m-%d %H:%M:%S", &local) == 0) {
      // The empty text is cached too, so lines of this second carry no date but keep their
      // milliseconds.
      cached_text[0] = '\0';
    }
    cached_second = seconds;
  }
  // Zero-padded to three digits: 47 gives ",047 ".
  const int ms = time.getMilliSeconds() % 1000;
  const char millis[] = {',', static_cast<char>('0' + ms / 100),
                         static_cast<char>('0' + ms / 10 % 10), static_cast<char>('0' + ms % 10),
                         ' '};

  const std::string& level = log4cpp::Priority::getPriorityName(priority);
  out->reserve(out->size() + level.size() + 32 + message.size());
  *out += level;
  *out += '\t';
  *out += cached_text;
  // Appended by length, since millis has no terminating zero.
  out->append(millis, sizeof(millis));
  *out += message;
  *out += '\n';
}

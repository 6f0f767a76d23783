#include "support/log_layout.h"

#include <cstdio>
#include <cstring>

#include <log4cpp/Priority.hh>

#include "support/platform.h"

std::string LineLayout::format(const log4cpp::LoggingEvent& event) {
  const std::time_t seconds = event.timeStamp.getSeconds();
  if (seconds != second_) {
    std::tm local{};
    if (!platform::LocalTime(seconds, &local) ||
        std::strftime(second_text_, sizeof(second_text_), "%Y-%m-%d %H:%M:%S", &local) == 0) {
      second_text_[0] = '\0';
    }
    second_ = seconds;
  }
  char millis[8];
  std::snprintf(millis, sizeof(millis), ",%03d ", event.timeStamp.getMilliSeconds() % 1000);

  const std::string& level = log4cpp::Priority::getPriorityName(event.priority);
  std::string line;
  line.reserve(level.size() + 32 + event.message.size());
  line += level;
  line += '\t';
  line += second_text_;
  line += millis;
  line += event.message;
  line += '\n';
  return line;
}

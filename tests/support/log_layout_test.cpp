// The log's line layout makes exactly what log4cpp's pattern layout makes
// of the log's pattern, which is what stored logs and their readers know.

#include "support/log_layout.h"

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <log4cpp/LoggingEvent.hh>
#include <log4cpp/PatternLayout.hh>
#include <log4cpp/Priority.hh>

namespace {

TEST(LineLayoutTest, MatchesThePatternLayout) {
  log4cpp::PatternLayout pattern;
  pattern.setConversionPattern("%p\t%d{%Y-%m-%d %H:%M:%S,%l} %m\n");
  LineLayout layout;
  struct Case {
    log4cpp::Priority::Value priority;
    int seconds;
    int microseconds;
    std::string message;
  };
  const Case cases[] = {
      {log4cpp::Priority::ERROR, 1797465600, 0, "Session: 1"},
      {log4cpp::Priority::WARN, 1797465600, 7000, "millisecond 7"},
      {log4cpp::Priority::INFO, 1797465601, 999999, "\t CurPath_SealV4: /opt/x"},
      {log4cpp::Priority::DEBUG, 1797465601, 500123, "100% {literal} %d %m\nsecond line"},
      {log4cpp::Priority::INFO, 951782400, 42000, ""},  // a leap day, and an empty text
      {log4cpp::Priority::INFO, 1797465600, 1000, std::string("zero\0byte", 9)},
  };
  for (const Case& c : cases) {
    log4cpp::LoggingEvent event("m3kframe", c.message, "", c.priority);
    event.timeStamp = log4cpp::TimeStamp(c.seconds, c.microseconds);
    EXPECT_EQ(layout.format(event), pattern.format(event)) << c.message;
  }
}

TEST(LineLayoutTest, ThreadsFormattingDifferentSecondsKeepTheirOwn) {
  // Every logging thread formats its own lines with the one layout; each
  // keeps the text of the last second it formatted.
  LineLayout layout;
  std::vector<std::thread> threads;
  std::vector<int> mismatches(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      log4cpp::PatternLayout pattern;  // the reference, one per thread
      pattern.setConversionPattern("%p\t%d{%Y-%m-%d %H:%M:%S,%l} %m\n");
      for (int i = 0; i < 2000; ++i) {
        const log4cpp::TimeStamp time(1797465600 + t * 3601 + i % 3, 1000 * (i % 1000));
        std::string line;
        layout.AppendLine(log4cpp::Priority::INFO, time, "thread line", &line);
        log4cpp::LoggingEvent event("m3kframe", "thread line", "", log4cpp::Priority::INFO);
        event.timeStamp = time;
        if (line != pattern.format(event)) ++mismatches[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

}  // namespace

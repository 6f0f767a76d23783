// LineLayout: the log's line, "%p\t%d{%Y-%m-%d %H:%M:%S,%l} %m\n" in
// log4cpp's pattern terms, made without the pattern machinery.
//
// The writer formats every queued line, and a reply waits for the lines
// queued before its own, so this is on the path of every request: a
// listing of a thousand libraries queues thousands of lines.  The output is
// byte for byte what log4cpp's PatternLayout makes of that pattern.
//
// Not thread-safe (it keeps the last second's text); the log's writer
// formats one batch at a time.

#ifndef KXOES_SUPPORT_LOG_LAYOUT_H_
#define KXOES_SUPPORT_LOG_LAYOUT_H_

#include <ctime>
#include <string>

#include <log4cpp/Layout.hh>

class LineLayout : public log4cpp::Layout {
 public:
  std::string format(const log4cpp::LoggingEvent& event) override;

 private:
  std::time_t second_ = -1;
  char second_text_[32] = {};  // "YYYY-MM-DD HH:MM:SS" of second_
};

#endif  // KXOES_SUPPORT_LOG_LAYOUT_H_

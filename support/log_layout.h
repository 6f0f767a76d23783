// LineLayout: the log's line, "%p\t%d{%Y-%m-%d %H:%M:%S,%l} %m\n" in
// log4cpp's pattern terms, made without the pattern machinery.
//
// Every thread that logs formats its lines with it, so this is on the path
// of every request.  The output is byte for byte what log4cpp's
// PatternLayout makes of that pattern.
//
// Thread-safe: each thread keeps the text of the last second it formatted.

#ifndef KXOES_SUPPORT_LOG_LAYOUT_H_
#define KXOES_SUPPORT_LOG_LAYOUT_H_

#include <ctime>
#include <string>

#include <log4cpp/Layout.hh>
#include <log4cpp/Priority.hh>
#include <log4cpp/TimeStamp.hh>

class LineLayout : public log4cpp::Layout {
 public:
  std::string format(const log4cpp::LoggingEvent& event) override;
  // Appends to *out the line format() makes of an event with these parts,
  // without building the event (which costs a formatted thread id and
  // three string copies per line).
  void AppendLine(log4cpp::Priority::Value priority, const log4cpp::TimeStamp& time,
                  const std::string& message, std::string* out);
};

#endif  // KXOES_SUPPORT_LOG_LAYOUT_H_

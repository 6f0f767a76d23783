// Collects the lines a registry or adapter writes through its log callback.

#ifndef KXOES_TESTS_PLUGINS_LOG_CAPTURE_H_
#define KXOES_TESTS_PLUGINS_LOG_CAPTURE_H_

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

// Callback is static and has no object to write to, so it appends to one function-local vector
// shared by the whole program. Has and Count search that vector. The constructor and destructor
// both empty it, so a second object made meanwhile wipes the first one's lines.
class LogCapture {
 public:
  LogCapture() { lines().clear(); }
  ~LogCapture() { lines().clear(); }

  static void Callback(int level, std::string message) {
    lines().emplace_back(level, std::move(message));
  }
  static std::vector<std::pair<int, std::string>>& lines() {
    static std::vector<std::pair<int, std::string>> captured;
    return captured;
  }
  static bool Has(int level, const std::string& message) {
    return std::find(lines().begin(), lines().end(), std::make_pair(level, message)) !=
           lines().end();
  }
  static int Count(const std::string& prefix) {
    return static_cast<int>(std::count_if(lines().begin(), lines().end(), [&](const auto& l) {
      // A line shorter than prefix does not match; an empty prefix counts every line.
      return l.second.compare(0, prefix.size(), prefix) == 0;
    }));
  }
  static void Clear() { lines().clear(); }
};

#endif  // KXOES_TESTS_PLUGINS_LOG_CAPTURE_H_

// The counters a crash report names (platform::ReportInCrash), kept in one
// place for every platform's crash handler, which reads them without locks.
// Part of the platform layer; nothing else includes this.

#ifndef KXOES_SUPPORT_CRASH_COUNTERS_H_
#define KXOES_SUPPORT_CRASH_COUNTERS_H_

#include <atomic>
#include <cstdint>

namespace platform {

struct CrashCounter {
  std::atomic<const char*> label{nullptr};
  std::atomic<const std::atomic<int64_t>*> value{nullptr};  // null: a free slot
};

constexpr int kMaxCrashCounters = 4;
extern CrashCounter g_crash_counters[kMaxCrashCounters];

}  // namespace platform

#endif  // KXOES_SUPPORT_CRASH_COUNTERS_H_

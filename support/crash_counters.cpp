/*
 * Registers counters in the first free slot of a fixed table.
 */
#include "support/crash_counters.h"

#include "support/platform.h"

namespace platform {

CrashCounter g_crash_counters[kMaxCrashCounters];

void ReportInCrash(const char* label, const std::atomic<int64_t>* value) {
  for (CrashCounter& counter : g_crash_counters) {
    const std::atomic<int64_t>* held = counter.value.load();
    if (held == value) return;
    if (held == nullptr) {
      // Stored before value, so a reader that finds value set finds its label too.
      counter.label.store(label);
      counter.value.store(value);
      return;
    }
  }
}

}  // namespace platform

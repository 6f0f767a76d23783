// LockShort: takes a std::mutex that many threads take for a moment each.
//
// A thread that finds a std::mutex held goes to sleep in the kernel, and
// the holder's unlock has to wake it again: two system calls, and often a
// thread switch, to wait for a lock held a fraction of a microsecond.
// LockShort tries the lock again for a few microseconds first, so that a
// short wait costs neither.  After that it waits as lock() does, so a lock
// held for long costs a few microseconds of spinning at most.
//
// Use it for locks around a few appends or swaps that every request takes
// (the log's queue, the console's queue), not for locks held while work
// runs.  The lock it returns is an ordinary std::unique_lock: condition
// variables wait on it as usual.

#ifndef KXOES_SUPPORT_SHORT_LOCK_H_
#define KXOES_SUPPORT_SHORT_LOCK_H_

#include <mutex>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace short_lock_detail {

// Tries before sleeping; with the processor's pause between them, a few
// microseconds in all.
constexpr int kTries = 64;

inline void Pause() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#elif defined(__aarch64__)
  __asm__ __volatile__("yield");
#endif
}

}  // namespace short_lock_detail

// Locks *lock's mutex, which it must own and not hold.
inline void RelockShort(std::unique_lock<std::mutex>* lock) {
  for (int i = 0; i < short_lock_detail::kTries; ++i) {
    if (lock->try_lock()) return;
    short_lock_detail::Pause();
  }
  lock->lock();
}

inline std::unique_lock<std::mutex> LockShort(std::mutex& mutex) {
  std::unique_lock<std::mutex> lock(mutex, std::defer_lock);
  RelockShort(&lock);
  return lock;
}

#endif  // KXOES_SUPPORT_SHORT_LOCK_H_

// LockShort: mutual exclusion whether the lock comes at once, after the
// spin, or only after sleeping, and condition variables on the lock it
// gives.

#include "support/short_lock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(ShortLockTest, ManyThreadsNeverHoldItTogether) {
  std::mutex mutex;
  int inside = 0;
  int most_inside = 0;
  long long count = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 16; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        std::unique_lock<std::mutex> lock = LockShort(mutex);
        ASSERT_TRUE(lock.owns_lock());
        ++inside;
        most_inside = std::max(most_inside, inside);
        ++count;
        --inside;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(count, 16 * 20000);
  EXPECT_EQ(most_inside, 1);
}

// Held far longer than the spin lasts: the caller must wait, not go on
// without the lock.
TEST(ShortLockTest, WaitsForALockHeldLongerThanTheSpin) {
  std::mutex mutex;
  std::unique_lock<std::mutex> holder(mutex);
  std::atomic<bool> released{false};
  std::atomic<bool> taken_while_held{false};
  std::thread waiter([&] {
    std::unique_lock<std::mutex> lock = LockShort(mutex);
    taken_while_held = !released.load();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  released = true;
  holder.unlock();
  waiter.join();
  EXPECT_FALSE(taken_while_held.load());
}

TEST(ShortLockTest, ConditionVariablesWaitOnItAndItRelocks) {
  std::mutex mutex;
  std::condition_variable changed;
  bool ready = false;
  std::thread setter([&] {
    std::unique_lock<std::mutex> lock = LockShort(mutex);
    ready = true;
    changed.notify_all();
  });
  std::unique_lock<std::mutex> lock = LockShort(mutex);
  changed.wait(lock, [&] { return ready; });
  EXPECT_TRUE(lock.owns_lock());
  lock.unlock();
  RelockShort(&lock);
  EXPECT_TRUE(lock.owns_lock());
  lock.unlock();
  setter.join();
}

}  // namespace

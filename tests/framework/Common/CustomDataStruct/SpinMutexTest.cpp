#include "framework/Common/CustomDataStruct/SpinMutex.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

using CustomDataStruct::SpinMutex;

// More threads than the test machine may have cores, and holds long enough for waiters to give up
// spinning and sleep: every increment must still be seen exactly once, and under ThreadSanitizer
// any access the lock failed to order is reported.
TEST(SpinMutex, ExcludesEveryOtherHolderAndWakesSleepers) {
  SpinMutex mutex;
  long long counter = 0;
  std::vector<int> trail;
  constexpr int kThreads = 6, kRounds = 3000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        std::lock_guard lock(mutex);
        const long long seen = counter;
        // A hold of some microseconds, so waiters pass their spinning phase now and then.
        for (int k = 0; k < (i % 64 == 0 ? 20000 : 10); ++k) trail.push_back(t);
        trail.clear();
        counter = seen + 1;
      }
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(counter, kThreads * kRounds);
  EXPECT_TRUE(mutex.try_lock());
  EXPECT_FALSE(mutex.try_lock());
  mutex.unlock();
}

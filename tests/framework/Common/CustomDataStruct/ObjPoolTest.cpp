/*
 * Checks the per-type object pools and their common registry. Get hands out an idle object or a
 * new one, and Release makes it available again with its contents untouched. ObjPoolBase::Cleanup
 * clears the registry but leaves each pool usable with its free objects. The last test runs all of
 * this from four threads at once.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "framework/Common/CustomDataStruct/ObjPool.h"
#include "framework/Common/CustomDataStruct/ValueObject.h"

using namespace CustomDataStruct;

namespace {
struct Widget {
  int value = 0;
};
// A type of its own gives this test a separate pool, so its exact counts are not disturbed by idle
// Widgets.
struct Gadget {
  int value = 0;
};
}  // namespace

TEST(ObjPool, ReusesObjectsWithoutResettingThemAndKeepsAtMostAThousand) {
  Widget* w = ObjPool<Widget>::Get();
  w->value = 42;
  ObjPool<Widget>::Instance().Release(w);
  Widget* again = ObjPool<Widget>::Get();
  EXPECT_EQ(again, w);
  // The old value is still there, so whoever takes an object must set its fields before relying on
  // them.
  EXPECT_EQ(again->value, 42);
  std::vector<Widget*> many(1001);
  many[0] = again;
  // All 1001 objects are held at the same time, so the returns below exceed the limit by one and
  // the last object is not kept.
  for (int i = 1; i < 1001; ++i) many[i] = ObjPool<Widget>::Get();
  for (Widget* m : many) ObjPool<Widget>::Instance().Release(m);
  EXPECT_EQ(ObjPool<Widget>::Instance().FreeCount(), ObjPool<Widget>::POOL_SIZE_LIMIT);
}

TEST(ObjPool, CleanupForgetsRegistrationsButPoolsKeepWorking) {
  Gadget* g = ObjPool<Gadget>::Get();
  EXPECT_GE(ObjPoolBase::RegisteredCount(), 1);
  ObjPool<Gadget>::Instance().Release(g);
  ObjPoolBase::Cleanup();
  EXPECT_EQ(ObjPoolBase::RegisteredCount(), 0);
  EXPECT_EQ(ObjPool<Gadget>::Instance().FreeCount(), 1);  // Dispose keeps the free objects
  EXPECT_EQ(ObjPool<Gadget>::Get(), g);
  // Using a pool again does not put it back in the registry.
  EXPECT_EQ(ObjPoolBase::RegisteredCount(), 0);
  ObjPool<Gadget>::Instance().Release(g);
}

TEST(ObjPool, PoolsAndBoxesServeSeveralThreads) {
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &wrong] {
      for (int i = 0; i < 2000; ++i) {
        Widget* w = ObjPool<Widget>::Get();
        w->value = t;
        ObjPool<Widget>::Instance().Release(w);
        ValueObject* box = ValueObject::Get(i * 10 + t);
        // The number identifies both round and thread: thread 2 in round 3 stores 32. A box shared
        // by two threads would show up as a foreign value.
        wrong += ValueObject::Value<int>(std::any(box)) != i * 10 + t;
        // Each thread clears the registry four times while the others are still taking and
        // releasing.
        if (i % 500 == 0) ObjPoolBase::Cleanup();
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_LE(ObjPool<Widget>::Instance().FreeCount(), ObjPool<Widget>::POOL_SIZE_LIMIT);
}

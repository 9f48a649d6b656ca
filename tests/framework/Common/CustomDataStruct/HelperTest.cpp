/*
 * Tests the library-wide helper together with the caches it clears, and the tamper-aware integer
 * MyLong. Helper::Cleanup empties the pools of values, delegates, strings and objects in one call,
 * and Helper::Startup arranges for that to happen after each scene load through an object that
 * lives across scenes. The caches are static, so each test first puts something into them and then
 * looks at their counts.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/core/GameObject.h"
#include "engine/core/Player.h"
#include "framework/Common/CustomDataStruct/AntiCheat/MyLong.h"
#include "framework/Common/CustomDataStruct/BetterDelegate.h"
#include "framework/Common/CustomDataStruct/BetterStringBuilder.h"
#include "framework/Common/CustomDataStruct/CustomDataStructHelper.h"
#include "framework/Common/CustomDataStruct/Helper.h"
#include "framework/Common/CustomDataStruct/ValueObject.h"

using namespace CustomDataStruct;

TEST(Helper, HandleTypeFullNameKeepsOnlyTypeAndArgumentNames) {
  // A name is cut at its first comma, up to the closing bracket. The comma separating two
  // bracketed arguments goes too, which is why the result reads "][" between them.
  const std::pair<const char*, const char*> cases[] = {
      {"System.Collections.Generic.List`1[[System.Int32, mscorlib, Version=4.0.0.0, Culture=neutral, "
       "PublicKeyToken=b77a5c561934e089]]",
       "System.Collections.Generic.List`1[[System.Int32]]"},
      {"CustomDataStruct.DelegateCallback`2[[System.String, mscorlib, Version=4.0.0.0, Culture=neutral, "
       "PublicKeyToken=b77a5c561934e089],[Game.Unit, Assembly-CSharp, Version=0.0.0.0, Culture=neutral, "
       "PublicKeyToken=null]]",
       "CustomDataStruct.DelegateCallback`2[[System.String][Game.Unit]]"},
      {"Plain.Type", "Plain.Type"},
      {"A, PublicKeyToken=null", "A"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(Helper::HandleTypeFullName(in), out);
}

TEST(Helper, CleanupEmptiesEveryCache) {
  ValueObject::Get(1)->Release();
  BetterDelegate::GetAction(DelegateCallback<>([] {}))->Invoke();
  BetterStringBuilder sb(8, 0, BetterStringBuilderBufferType::GlobalOnly);
  sb.Append("cached");
  // The caller holds its own reference, so the text must remain readable once the cache has
  // dropped its entry.
  const auto kept = sb.ToString();
  int* pooled = ObjPool<int>::Get();
  Helper::Cleanup();
  EXPECT_EQ(ValueObject::FreeCount(), 0);
  EXPECT_EQ(BetterDelegate::DelegateAction<>::FreeCount(), 0);
  EXPECT_EQ(BetterStringBuilder::GlobalBufferSize(), 0);
  EXPECT_EQ(ObjPoolBase::RegisteredCount(), 0);
  EXPECT_EQ(*kept, "cached");
  // The int was handed out before Cleanup, and giving it back afterwards must still work.
  ObjPool<int>::Instance().Release(pooled);
}

TEST(Helper, StartupCleansTheCachesAfterEverySceneLoad) {
  engine::Player player;
  player.RegisterScene("Next", [] {});
  Helper::Startup();
  // A repeated Startup must be harmless: the lookups below keep finding one and the same object.
  Helper::Startup();
  engine::GameObject* object = engine::GameObject::Find("Boot/CustomDataStructHelper");
  ASSERT_NE(object, nullptr);
  for (int load = 0; load < 2; ++load) {
    ValueObject::Get(load)->Release();
    // Without a filled pool the check after the load would pass even if no cleanup ran.
    ASSERT_GT(ValueObject::FreeCount(), 0);
    player.LoadScene("Next");
    EXPECT_EQ(ValueObject::FreeCount(), 0) << load;
    EXPECT_EQ(engine::GameObject::Find("Boot/CustomDataStructHelper"), object);  // survives the load
  }
}

TEST(MyLong, ArithmeticAndTamperedMemory) {
  AntiCheat::MyLong v = 40;
  v += 3;
  --v;
  EXPECT_EQ(v.Get(), 42);
  v = -9'000'000'000'000LL;
  EXPECT_EQ(static_cast<std::int64_t>(v), -9'000'000'000'000LL);
  EXPECT_TRUE(v.IsIntact());
  // An outside edit of the stored words is noticed and the written value survives.
  unsigned char raw[sizeof(v)];
  // Copying the bytes out and into a second object imitates an edit that bypasses the class. It
  // relies on MyLong being trivially copyable.
  std::memcpy(raw, &v, sizeof raw);
  raw[9] ^= 0x5A;
  AntiCheat::MyLong edited;
  std::memcpy(&edited, raw, sizeof raw);
  EXPECT_FALSE(edited.IsIntact());
  EXPECT_EQ(edited.Get(), -9'000'000'000'000LL);
  // Arithmetic wraps at the ends of the range.
  AntiCheat::MyLong top = INT64_MAX;
  // The result must be INT64_MIN, although overflow of a plain signed integer is undefined in C++.
  ++top;
  EXPECT_EQ(top.Get(), INT64_MIN);
  top -= 1;
  EXPECT_EQ(top.Get(), INT64_MAX);
}

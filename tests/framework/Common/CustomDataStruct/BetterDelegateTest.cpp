/*
 * Covers pooled delegate actions: GetAction binds a callback to optional stored arguments, and
 * Invoke runs it and hands the action back to its pool. Because of that return, an action is good
 * for a single Invoke and its pointer must not be used afterwards. Pools are separate for each
 * list of argument types and are shared static state, so counts depend on what ran before.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/Common/CustomDataStruct/BetterDelegate.h"

using namespace CustomDataStruct;

TEST(BetterDelegate, ActionsCallWithStoredOrGivenArgumentsOnce) {
  std::vector<std::string> calls;
  BetterDelegate::GetAction(DelegateCallback<>([&] { calls.push_back("none"); }))->Invoke();
  BetterDelegate::GetAction(DelegateCallback<int>([&](int a) { calls.push_back(std::to_string(a)); }), 1)->Invoke();
  BetterDelegate::GetAction(
      DelegateCallback<int, std::string>([&](int a, std::string b) { calls.push_back(std::to_string(a) + b); }), 2,
      std::string("b"))
      ->Invoke();
  // Arguments passed to Invoke take the place of the stored ones: 10 + 20 + 30 gives 60, where the
  // stored 1, 2, 3 would give 6.
  BetterDelegate::GetAction(
      DelegateCallback<int, int, int>([&](int a, int b, int c) { calls.push_back(std::to_string(a + b + c)); }), 1, 2,
      3)
      ->Invoke(std::any(10), std::any(20), std::any(30));
  EXPECT_EQ(calls, (std::vector<std::string>{"none", "1", "2b", "60"}));
}

TEST(BetterDelegate, MismatchedCallbackIsReportedAndNotCalled) {
  bool called = false;
  // No argument is stored, so this is an action of the parameterless kind holding a callback that
  // wants an int. The mismatch is reported by Invoke, not by GetAction.
  IDelegateAction* action = BetterDelegate::GetAction(DelegateCallback<int>([&](int) { called = true; }));
  // Read after GetAction, which may itself take an action from the pool; the later increase of one
  // is then due to Invoke alone.
  const int free = BetterDelegate::DelegateAction<>::FreeCount();
  testing::internal::CaptureStderr();
  action->Invoke();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(called);
  EXPECT_NE(err.find("signature not match!"), std::string::npos) << err;
  EXPECT_NE(err.find("1 params are : int"), std::string::npos) << err;
  EXPECT_EQ(BetterDelegate::DelegateAction<>::FreeCount(), free + 1);  // still returned

  // Given arguments of the wrong type are a mismatch too.
  testing::internal::CaptureStderr();
  // std::any holds a double here and does not convert it to int.
  BetterDelegate::GetAction(DelegateCallback<int>([&](int) { called = true; }), 1)->Invoke(std::any(1.5));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("signature not match!"), std::string::npos);
  EXPECT_FALSE(called);
}

TEST(BetterDelegate, PoolsKeepAHundredAndCleanupEmptiesThem) {
  using Kind = BetterDelegate::DelegateAction<double>;
  std::vector<IDelegateAction*> actions;
  int sum = 0;
  // The actions are all fetched before the first Invoke, so none can be reused and 101 separate
  // ones come back to a pool that stops at its limit.
  for (int i = 0; i < 101; ++i) {
    actions.push_back(BetterDelegate::GetAction(DelegateCallback<double>([&](double) { ++sum; }), 1.0));
  }
  for (auto* a : actions) a->Invoke();
  EXPECT_EQ(sum, 101);
  EXPECT_EQ(Kind::FreeCount(), BetterDelegate::POOL_SIZE_LIMIT);
  BetterDelegate::Cleanup();
  EXPECT_EQ(Kind::FreeCount(), 0);
  EXPECT_EQ(BetterDelegate::DelegateAction<>::FreeCount(), 0);
}

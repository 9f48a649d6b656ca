/*
 * Checks what an event does when a listener changes the listener list while it is being called.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ui/UIEvent.h"

using namespace engine;

namespace {

TEST(UIEventTest, ListenersAddedOrRemovedDuringInvokeApplyNextTime) {
  UIEvent<int> event;
  std::vector<std::string> calls;
  int second = 0;
  event.AddListener([&](int v) {
    calls.push_back("a" + std::to_string(v));
    event.RemoveListener(second);
    // Removing b spares it in the running call, and a listener added here waits for the next one:
    // Invoke(2) runs the first late, not the one it adds itself.
    event.AddListener([&](int w) { calls.push_back("late" + std::to_string(w)); });
  });
  second = event.AddListener([&](int v) { calls.push_back("b" + std::to_string(v)); });
  EXPECT_EQ(event.AddListener(nullptr), 0) << "an empty function is refused";

  event.Invoke(1);
  EXPECT_EQ(calls, (std::vector<std::string>{"a1", "b1"}));
  calls.clear();
  event.RemoveListener(12345);  // unknown: ignored
  event.Invoke(2);
  EXPECT_EQ(calls, (std::vector<std::string>{"a2", "late2"}));
}

}  // namespace

/*
 * Drives a Player in fixed frames of a quarter second and records the frame number at which timer
 * callbacks run, so expected firing times can be written as frame numbers. A separate table checks
 * the wait computed after repeated failures.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/Backoff.h"
#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/Player.h"
#include "engine/core/Time.h"
#include "tests/common/FrameStepper.h"

using namespace engine;

namespace {

struct Host : Behaviour {};

struct TimerTest : ::testing::Test {
  Player player;
  // A quarter is exact in binary, so four frames add up to 1.0 without rounding drift and a
  // one-second timer lands on frame 4.
  testing_support::FrameStepper frames{player, 0.25};
  std::vector<std::int64_t> fired;
  void Fire() { fired.push_back(Time::frameCount()); }
};

TEST_F(TimerTest, RepeatingTimerFiresFirstAfterNThenEveryN) {
  TimerId id = player.timers().Repeat(1.0, 1.0, [this] { Fire(); });
  frames.Step(12);
  EXPECT_EQ(fired, (std::vector<std::int64_t>{4, 8, 12}));
  player.timers().Cancel(id);
  EXPECT_FALSE(player.timers().IsPending(id));
  frames.Step(8);
  EXPECT_EQ(fired.size(), 3u);
}

TEST_F(TimerTest, AFrameSpanningSeveralIntervalsFiresForEach) {
  player.timers().Repeat(1.0, 1.0, [this] { Fire(); });
  player.Step(3.5);
  EXPECT_EQ(fired, (std::vector<std::int64_t>{1, 1, 1}));
}

TEST_F(TimerTest, DelayedCallsRunOnceAndStopWithTheirBehaviour) {
  Host* host = GameObject::Create("H")->AddComponent<Host>();
  host->Invoke([this] { Fire(); }, 0.5);
  int ticks = 0;
  host->InvokeRepeating([&] { ++ticks; }, 0.25, 0.25);
  frames.Step(4);
  EXPECT_EQ(fired, (std::vector<std::int64_t>{2}));
  EXPECT_EQ(ticks, 4);
  Object::Destroy(host->gameObject());
  frames.Step(4);
  EXPECT_EQ(ticks, 5) << "fires in the frame of the destroy, not after";
}

TEST_F(TimerTest, ATimerCanCancelItselfAndAddOthers) {
  TimerId self = 0;
  // The callback reads self by reference because the id exists only once Repeat has returned.
  self = player.timers().Repeat(0.25, 0.25, [&] {
    Fire();
    player.timers().Cancel(self);
    player.timers().Delay(0.25, [this] { Fire(); });
  });
  frames.Step(4);
  EXPECT_EQ(fired, (std::vector<std::int64_t>{1, 2}));
}

TEST(Backoff, DoublesFromTheFirstWaitToTheLongestWithJitter) {
  // The wait is 2^failures times a jitter of 0.8 + 0.4 * unit, and the cap comes last: 6 failures
  // with unit 0 give 64 * 0.8 = 51.2, not 60 * 0.8.
  struct Case {
    int failures;
    double unit;
    double seconds;
  } cases[] = {{0, 0.5, 1}, {1, 0.5, 2},      {5, 0.5, 32}, {6, 0.5, 60}, {1000, 0.5, 60}, {-3, 0.5, 1},
               {0, 0, 0.8}, {0, 0.99, 1.196}, {3, 0, 6.4},  {6, 0, 51.2}, {9, 0.99, 60}};
  for (const Case& c : cases)
    EXPECT_NEAR(BackoffSeconds(c.failures, 1, 60, c.unit), c.seconds, 1e-9) << c.failures << " " << c.unit;
}

}  // namespace

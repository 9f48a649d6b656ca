/*
 * Runs coroutines on a host behaviour and checks in which frame each wait ends, and when a routine
 * is torn down. A routine runs at once up to its first unfinished wait, and later resumes come
 * from stepping the player. Tests note the frame number or append to a log at each resume and
 * compare the whole list, so an early, late or doubled resume shows. Frames last 0.02 s, and frame
 * 0 is the time before the first step.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/Player.h"
#include "engine/core/Time.h"
#include "tests/common/FrameStepper.h"

using namespace engine;

namespace {

struct Host : Behaviour {};

// Anything with isDone() can be awaited through a shared pointer; the test finishes the operation
// by setting the flag.
struct FakeOp {
  bool done = false;
  bool isDone() const { return done; }
};

// Notes the frame in which a routine ends or is torn down.
struct Guard {
  std::vector<std::string>* log;
  // Runs when the coroutine's frame is released, whether it ended by itself or was stopped while
  // waiting. The log must outlive the routine.
  ~Guard() { log->push_back("frame destroyed"); }
};

struct RoutineTest : ::testing::Test {
  Player player;
  testing_support::FrameStepper frames{player, 0.02};
  // Initialised after the player, in whose world the object is created.
  Host* host = GameObject::Create("Host")->AddComponent<Host>();
  std::vector<std::int64_t> resumed;  // frame numbers in which the routine went on

  void Mark() { resumed.push_back(Time::frameCount()); }
};

TEST_F(RoutineTest, EachWaitResumesInTheFrameItHolds) {
  bool flag = false;
  auto op = std::make_shared<FakeOp>();
  // The lambda is kept in a named variable because a coroutine reaches its captures through the
  // lambda object, which must live as long as the routine still uses them.
  auto body = [&]() -> Routine {
    co_await NextFrame{};
    Mark();  // frame 1
    co_await nullptr;
    Mark();                         // frame 2
    co_await WaitForSeconds{0.05};  // time 0.04 -> 0.1 at frame 5
    Mark();
    co_await WaitUntil{[&] { return flag; }};
    Mark();  // frame 7 (flag set before it)
    co_await op;
    Mark();  // frame 9
    co_await WaitWhile{[&] { return flag; }};
    Mark();  // frame 9 again: the condition already holds
  };
  host->StartCoroutine(body());
  // Covers the waits up to WaitForSeconds: it begins at 0.04 s and is due at 0.09 s, so frame 5 at
  // 0.10 s is the first to satisfy it.
  frames.Step(6);
  flag = true;
  frames.Step(1);
  frames.Step(1);
  // Frame 8 has passed with the operation pending. Setting both values now lets frame 9 finish the
  // operation and fall straight through the WaitWhile, hence two marks of 9.
  op->done = true;
  flag = false;
  frames.Step(3);
  EXPECT_EQ(resumed, (std::vector<std::int64_t>{1, 2, 5, 7, 9, 9}));
}

// A routine started inside a frame (from Start or Update) has had its run for that frame: a wait of
// one frame ends in the next frame, never in the one it was started in.
TEST_F(RoutineTest, ARoutineStartedInsideAFrameWaitsForTheNextFrame) {
  using Run = std::pair<std::int64_t, std::int64_t>;  // frame started, frame resumed
  struct Starter : Behaviour {
    std::vector<Run> runs;
    int updates = 0;
    Routine OneFrame() {
      const std::int64_t started = Time::frameCount();
      co_await NextFrame{};
      runs.emplace_back(started, Time::frameCount());
    }
    void Start() override { StartCoroutine(OneFrame()); }
    void Update() override {
      // Fires once, in frame 2, so the routine resumes in frame 3. The one from Start begins in
      // frame 1 and resumes in frame 2.
      if (++updates == 2) StartCoroutine(OneFrame());
    }
  };
  Starter* s = GameObject::Create("Starter")->AddComponent<Starter>();
  frames.Step(4);
  EXPECT_EQ(s->runs, (std::vector<Run>{{1, 2}, {2, 3}}));
}

TEST_F(RoutineTest, WaitsThatAlreadyHoldDoNotSuspend) {
  auto op = std::make_shared<FakeOp>();
  op->done = true;
  std::shared_ptr<FakeOp> none;
  auto body = [&]() -> Routine {
    co_await op;
    co_await none;  // a null operation counts as done
    co_await WaitUntil{[] { return true; }};
    Mark();
  };
  host->StartCoroutine(body());
  // No frame has been stepped, so a mark at 0 proves that none of the three waits gave up control.
  EXPECT_EQ(resumed, (std::vector<std::int64_t>{0}));
}

Routine Child(RoutineTest* t, int frames) {
  // With a count of 0 the loop is skipped, and the child ends without suspending.
  for (int i = 0; i < frames; ++i) co_await NextFrame{};
  t->Mark();
}

TEST_F(RoutineTest, NestedRoutineRunsAtOnceAndItsParentContinuesInTheSameFrame) {
  auto body = [&]() -> Routine {
    co_await Child(this, 0);  // ends without waiting: no frame passes
    Mark();
    co_await Child(this, 2);
    Mark();
    co_await NextFrame{};  // never twice in one frame
    Mark();
  };
  host->StartCoroutine(body());
  frames.Step(4);
  // The first child and its parent both mark frame 0. The second child ends in frame 2 and the
  // parent goes on in that same frame, but its following NextFrame holds until 3.
  EXPECT_EQ(resumed, (std::vector<std::int64_t>{0, 0, 2, 2, 3}));
}

TEST_F(RoutineTest, AStartedRoutineCanBeAwaitedAndResumesAtMostOncePerFrame) {
  int ticks = 0;
  auto counter = [&]() -> Routine {
    for (int i = 0; i < 3; ++i) {
      ++ticks;
      co_await NextFrame{};
    }
  };
  Coroutine c = host->StartCoroutine(counter());
  auto waiter = [&]() -> Routine {
    co_await c;
    Mark();
  };
  host->StartCoroutine(waiter());
  EXPECT_TRUE(c.isRunning());
  frames.Step(5);
  EXPECT_EQ(ticks, 3);
  EXPECT_FALSE(c.isRunning());
  // The counter ticks in frames 0, 1 and 2 and ends when resumed in frame 3, where the waiter
  // continues as well.
  EXPECT_EQ(resumed, (std::vector<std::int64_t>{3}));
}

TEST_F(RoutineTest, RoutinesEndWithTheirBehaviourObjectOrAStop) {
  std::vector<std::string> log;
  // The name is taken by value, so it lives in the coroutine's own frame and does not depend on
  // the caller's string.
  auto forever = [&](std::string name) -> Routine {
    Guard g{&log};
    for (;;) {
      log.push_back(name);
      co_await NextFrame{};
    }
  };
  struct Case {
    const char* what;
    std::function<void(Host*, Coroutine)> end;
    int runs;  // a destroy takes effect at the end of the frame, after one more resume
  };
  // The routine logs once on starting and once in the first step. A stop or deactivation between
  // frames leaves it at 2, while a destroy waits for the end of the next frame and allows a third.
  const Case cases[] = {
      {"StopCoroutine", [](Host* h, Coroutine c) { h->StopCoroutine(c); }, 2},
      {"StopAllCoroutines", [](Host* h, Coroutine) { h->StopAllCoroutines(); }, 2},
      {"deactivate", [](Host* h, Coroutine) { h->gameObject()->SetActive(false); }, 2},
      {"destroy behaviour", [](Host* h, Coroutine) { Object::Destroy(h); }, 3},
      {"destroy object", [](Host* h, Coroutine) { Object::Destroy(h->gameObject()); }, 3},
  };
  for (const Case& c : cases) {
    log.clear();
    Host* h = GameObject::Create(c.what)->AddComponent<Host>();
    Coroutine co = h->StartCoroutine(forever(c.what));
    frames.Step();
    c.end(h, co);
    // The extra frames would show any resume after the end, and the single closing entry shows
    // that the frame was released once.
    frames.Step(3);
    std::vector<std::string> expected(static_cast<std::size_t>(c.runs), c.what);
    expected.push_back("frame destroyed");
    EXPECT_EQ(log, expected) << c.what;
    EXPECT_FALSE(co.isRunning()) << c.what;
  }
}

TEST_F(RoutineTest, ARoutineCannotStartOnAnInactiveObjectAndAnEscapingExceptionEndsIt) {
  host->gameObject()->SetActive(false);
  bool ran = false;
  auto body = [&]() -> Routine {
    ran = true;
    co_return;
  };
  EXPECT_FALSE(host->StartCoroutine(body()).isRunning());
  // A routine's body does not begin when the coroutine is created, so a refused start leaves it
  // entirely unrun.
  EXPECT_FALSE(ran);

  host->gameObject()->SetActive(true);
  int after = 0;
  auto throwing = [&]() -> Routine {
    co_await NextFrame{};
    throw std::runtime_error("boom");
  };
  auto next = [&]() -> Routine {
    for (;;) {
      ++after;
      co_await NextFrame{};
    }
  };
  Coroutine bad = host->StartCoroutine(throwing());
  host->StartCoroutine(next());
  frames.Step(2);
  EXPECT_FALSE(bad.isRunning());
  // The counter runs at the start and in frames 1 and 2, making 3, although the other routine
  // threw in frame 1.
  EXPECT_EQ(after, 3) << "other routines go on";
}

TEST_F(RoutineTest, SecondsFollowTheTimeScaleUnlessRealtime) {
  Time::set_timeScale(0.5);
  std::int64_t scaled = 0, real = 0;
  auto a = [&]() -> Routine {
    co_await WaitForSeconds{0.1};
    scaled = Time::frameCount();
  };
  auto b = [&]() -> Routine {
    co_await WaitForSecondsRealtime{0.1};
    real = Time::frameCount();
  };
  host->StartCoroutine(a());
  host->StartCoroutine(b());
  frames.Step(12);
  // Realtime needs 0.1 / 0.02 = 5 frames. At half scale a frame adds 0.01 s of scaled time, so the
  // other wait takes 10; the 12 steps leave room for both.
  EXPECT_EQ(real, 5);
  EXPECT_EQ(scaled, 10);
}

}  // namespace

/*
 * Drives a player frame by frame and checks which callbacks run, in what order and on which
 * objects. Recorder components write each callback to a shared journal, which tests clear after
 * setup and compare after a step. Time advances by fixed amounts given by the tests, so frame
 * counts and fixed steps can be worked out by hand. A last test checks the frame-time statistics
 * on their own, with no player.
 */
#include <gtest/gtest.h>

#include <functional>

#include "engine/core/Application.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/core/Player.h"
#include "engine/core/Time.h"
#include "tests/common/FrameStepper.h"
#include "tests/engine/core/Recorder.h"

using namespace engine;
using enginetest::Journal;
using enginetest::Recorder;

namespace {

struct LifecycleTest : ::testing::Test {
  Journal journal;  // outlives the player: OnDestroy runs in its teardown
  Player player;
  // Built from the player, so it must be declared after it. Its 0.02 s frames are the basis of the
  // frame counts below.
  testing_support::FrameStepper frames{player, 0.02};

  Recorder* Add(GameObject* go, const std::string& tag = "") {
    // Awake runs inside AddComponent, so the new recorder must find its journal and tag in these
    // statics beforehand; setting them on the returned pointer would be too late.
    Recorder::nextJournal = &journal;
    Recorder::nextTag = tag;
    return go->AddComponent<Recorder>();
  }
};

Routine Logging(Recorder* r) {
  for (;;) {
    r->Note("routine");
    co_await NextFrame{};
  }
}

TEST_F(LifecycleTest, OneFrameRunsThePhasesInOrder) {
  auto* r = Add(GameObject::Create("A"));
  EXPECT_EQ(journal, (Journal{"Awake"})) << "Awake runs inside AddComponent";
  journal.clear();

  r->StartCoroutine(Logging(r));  // runs to its first wait at once
  r->Invoke([r] { r->Note("timer"); }, 0);
  // The listener captures this variable by reference and reads its own id from it, so the variable
  // has to exist before the listener is added.
  int present = 0;
  present = player.AddPresentListener([&] {
    journal.push_back("present");
    // In the first frame "present" is the seventh entry, so the size is 7 and the listener removes
    // itself at once. The second frame must then show no "present".
    if (journal.size() > 6) player.RemovePresentListener(present);  // removing itself while it runs
  });
  frames.Step();
  // The first "routine" comes from StartCoroutine, before the frame; the second is its resume
  // after Update. There is no FixedUpdate, since the behaviour has not started when the fixed
  // steps run.
  EXPECT_EQ(journal, (Journal{"routine", "Start", "Update", "routine", "LateUpdate", "timer", "present"}));

  journal.clear();
  // The destroy is asked for by a timer after LateUpdate, and OnDestroy still falls in the same
  // frame because destruction is carried out at its end.
  r->Invoke([r] { Object::Destroy(r->gameObject()); }, 0);
  frames.Step();
  EXPECT_EQ(journal, (Journal{"FixedUpdate", "Update", "routine", "LateUpdate", "OnDestroy"}))
      << "the present listener removed itself in the first frame";

  journal.clear();
  frames.Step(3);
  EXPECT_TRUE(journal.empty()) << "no calls and no routine after destruction";
}

TEST_F(LifecycleTest, StartWaitsForTheFirstEnabledFrameAndComesBeforeUpdate) {
  auto* disabled = Add(GameObject::Create("D"), "d");
  disabled->set_enabled(false);
  GameObject* off = GameObject::Create("Off");
  off->SetActive(false);
  Add(off, "off");
  // Drops the two Awake entries: a disabled component and one on an inactive object both awake
  // when added, and only their Start is put off.
  journal.clear();

  frames.Step();
  EXPECT_TRUE(journal.empty());
  disabled->set_enabled(true);
  off->SetActive(true);
  frames.Step();
  // Both Starts come before the first Update, so phases run across the behaviours and not one
  // behaviour at a time.
  EXPECT_EQ(journal, (Journal{"d.Start", "off.Start", "d.Update", "off.Update", "d.LateUpdate", "off.LateUpdate"}));
}

// Deactivating or re-parenting an ancestor reaches the per-frame calls of the objects below at once,
// also when it happens in the middle of a frame.
TEST_F(LifecycleTest, AncestorActivationAndReparentingReachTheFrameAtOnce) {
  GameObject* root = GameObject::Create("Root");
  GameObject* mid = GameObject::Create("Mid");
  mid->SetParent(root);
  GameObject* leaf = GameObject::Create("Leaf");
  leaf->SetParent(mid);
  Recorder* r = Add(leaf, "leaf");
  GameObject* hidden = GameObject::Create("Hidden");
  hidden->SetActive(false);
  // Lets the leaf have its Start now, so that the frames below contain nothing but the repeating
  // callbacks.
  frames.Step();

  struct Case {
    const char* what;
    std::function<void()> change;
    bool objectActive, behaviourActive;
  };
  // The cases build on each other and cannot be reordered: "leaf on" is active only because the
  // root was turned on before it, and "that object on" needs mid to be under the hidden object
  // already.
  const Case cases[] = {
      {"root off", [&] { root->SetActive(false); }, false, false},
      {"leaf off under an inactive root", [&] { leaf->SetActive(false); }, false, false},
      {"root on, leaf still off", [&] { root->SetActive(true); }, false, false},
      {"leaf on", [&] { leaf->SetActive(true); }, true, true},
      {"mid under an inactive object", [&] { mid->SetParent(hidden); }, false, false},
      {"that object on", [&] { hidden->SetActive(true); }, true, true},
      {"mid to the roots", [&] { hidden->SetActive(false), mid->SetParent(nullptr); }, true, true},
      {"behaviour disabled", [&] { r->set_enabled(false); }, true, false},
      {"behaviour enabled", [&] { r->set_enabled(true); }, true, true},
  };
  for (const Case& c : cases) {
    c.change();
    // Checked before the step, so the new state has to be visible as soon as the change returns
    // and not one frame later.
    EXPECT_EQ(leaf->activeInHierarchy(), c.objectActive) << c.what;
    EXPECT_EQ(r->isActiveAndEnabled(), c.behaviourActive) << c.what;
    journal.clear();
    frames.Step();
    EXPECT_EQ(journal, c.behaviourActive ? (Journal{"leaf.FixedUpdate", "leaf.Update", "leaf.LateUpdate"}) : Journal{})
        << c.what;
  }

  // Turned off by another behaviour's Update: no LateUpdate in the same frame.
  struct Switch : Behaviour {
    GameObject* target = nullptr;
    void Update() override { target->SetActive(false); }
  };
  GameObject::Create("Switch")->AddComponent<Switch>()->target = mid;
  frames.Step();  // the switch starts in this frame, after the leaf's Update
  journal.clear();
  mid->SetActive(true);
  frames.Step();
  // The leaf updates first, then the switch turns its ancestor off, so LateUpdate is skipped
  // although the leaf was active when the frame began.
  EXPECT_EQ(journal, (Journal{"leaf.FixedUpdate", "leaf.Update"}));
  const auto keep = r->shared_from_this();  // the destroyed behaviour stays readable
  Object::DestroyImmediate(r);
  EXPECT_FALSE(r->isActiveAndEnabled()) << "destroyed";
}

class Spawner : public Recorder {
 protected:
  void Update() override {
    Recorder::Update();
    // Without the flag each Update would add another recorder.
    if (!spawned) {
      spawned = true;
      Recorder::nextJournal = journal;
      Recorder::nextTag = "late";
      gameObject()->AddComponent<Recorder>();
    }
  }
  bool spawned = false;
};

TEST_F(LifecycleTest, ABehaviourAddedDuringUpdateStartsNextFrame) {
  Recorder::nextJournal = &journal;
  GameObject::Create("S")->AddComponent<Spawner>();
  frames.Step();
  // The newcomer awakes in the middle of the spawner's Update, yet gets no Start, Update or
  // LateUpdate in that frame.
  EXPECT_EQ(journal, (Journal{"Awake", "Start", "Update", "late.Awake", "LateUpdate"}));
  journal.clear();
  frames.Step();
  EXPECT_EQ(journal, (Journal{"FixedUpdate", "late.Start", "Update", "late.Update", "LateUpdate", "late.LateUpdate"}));
}

TEST_F(LifecycleTest, FixedStepsFollowTheAccumulator) {
  int fixed = 0;
  struct Counter : Behaviour {
    int* n = nullptr;
    void FixedUpdate() override { ++*n; }
  };
  GameObject::Create("F")->AddComponent<Counter>()->n = &fixed;
  frames.Step();  // Start frame: no fixed step for a behaviour not started yet
  fixed = 0;
  struct Case {
    double dt;
    int expected;
  };
  // The counts follow a 0.02 s fixed step with the remainder carried over: 0.01 gives 0, another
  // 0.01 makes 0.02 and gives 1, 0.05 gives 2 and leaves 0.01, the next 0.01 completes one more,
  // and 0 adds nothing.
  for (Case c : {Case{0.01, 0}, Case{0.01, 1}, Case{0.05, 2}, Case{0.01, 1}, Case{0.0, 0}}) {
    const int before = fixed;
    player.Step(c.dt);
    EXPECT_EQ(fixed - before, c.expected) << "dt " << c.dt;
  }
  // A zero scale stops scaled time, while unscaled time still reports the full second.
  Time::set_timeScale(0);
  player.Step(1.0);
  EXPECT_EQ(Time::deltaTime(), 0);
  EXPECT_EQ(Time::unscaledDeltaTime(), 1.0);
}

TEST_F(LifecycleTest, DestroyTakesEffectAtTheEndOfTheFrameAndHandlesReadNull) {
  GameObject* parent = GameObject::Create("Parent");
  GameObject* child = GameObject::Create("Child");
  child->SetParent(parent);
  Handle<Recorder> onChild = Add(child, "c");
  Handle<GameObject> hParent = parent;

  // Destroy only marks the object within the frame. Handles stay valid until its end, but lookups
  // skip the marked object and what hangs below it at once.
  Object::Destroy(parent);
  EXPECT_TRUE(hParent) << "still alive within the frame";
  EXPECT_EQ(Object::FindObjectOfType<Recorder>(), nullptr) << "but lookups skip it";
  EXPECT_EQ(GameObject::Find("Parent/Child"), nullptr);
  frames.Step();
  EXPECT_FALSE(hParent);
  EXPECT_FALSE(onChild) << "children and their components go with the parent";
  EXPECT_EQ(onChild.get(), nullptr);
  EXPECT_EQ(journal.back(), "c.OnDestroy");
}

TEST_F(LifecycleTest, DelayedDestroyWaitsForScaledTime) {
  Handle<GameObject> go = GameObject::Create("Later");
  Object::Destroy(go.get(), 0.1);
  int frame = 0;
  // The bound of 100 frames lets the test fail instead of hanging if the object is never
  // destroyed.
  while (go && frame < 100) {
    frames.Step();
    ++frame;
  }
  EXPECT_EQ(frame, 5) << "0.02 s frames: gone at the end of the frame reaching 0.1 s";
}

TEST_F(LifecycleTest, DestroyingAComponentKeepsItsObject) {
  GameObject* go = GameObject::Create("Keep");
  Handle<Recorder> r = Add(go, "r");
  // Destroying the component alone must leave its object findable, unlike destroying the object,
  // which takes its components along.
  Object::Destroy(r.get());
  frames.Step();
  EXPECT_FALSE(r);
  EXPECT_NE(GameObject::Find("Keep"), nullptr);
  EXPECT_EQ(go->GetComponent<Recorder>(), nullptr);
}

TEST_F(LifecycleTest, ComponentsByRegisteredTypeName) {
  ComponentRegistry::Register<Recorder>("Recorder");
  GameObject* go = GameObject::Create("Reg");
  Recorder::nextJournal = &journal;
  Component* c = go->AddComponent("Recorder");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(go->GetComponent<Recorder>(), c);
  EXPECT_EQ(journal, (Journal{"Awake"}));
  // An unregistered name gives null instead of a component.
  EXPECT_EQ(go->AddComponent("NoSuchType"), nullptr);
}

TEST_F(LifecycleTest, FocusPauseAndQuitReachLiveBehaviours) {
  Add(GameObject::Create("A"), "a");
  GameObject* off = GameObject::Create("Off");
  Add(off, "off");
  // Added while active and switched off afterwards, so it has had its Awake and is left out below
  // purely for being inactive.
  off->SetActive(false);
  journal.clear();
  player.SetApplicationFocus(false);
  player.SetApplicationPause(true);
  // Both calls reach the behaviours at once, with no frame step in between.
  EXPECT_EQ(journal, (Journal{"a.Focus:0", "a.Pause:1"}));

  journal.clear();
  // Quit is a request: the next Step still completes its frame, sends the quit callback last and
  // returns false. Any callback from the Step after that would show up in the cleared journal.
  Application::Quit();
  EXPECT_FALSE(player.Step(0.02)) << "the frame finishes, then the player stops";
  EXPECT_EQ(journal.back(), "a.Quit");
  EXPECT_TRUE(Application::isQuitting());
  journal.clear();
  EXPECT_FALSE(player.Step(0.02));
  EXPECT_TRUE(journal.empty());
}

TEST_F(LifecycleTest, DestroyingThePlayerRunsOnDestroyAndRestoresThePreviousWorld) {
  Handle<GameObject> outer = GameObject::Create("Outer");
  {
    // Constructing a player makes it the current one, and leaving this block destroys it, runs
    // OnDestroy for its objects and makes the outer player current again.
    Player inner;
    EXPECT_EQ(&Player::Current(), &inner);
    EXPECT_EQ(GameObject::Find("Outer"), nullptr) << "worlds are separate";
    Add(GameObject::Create("Inner"), "in");
  }
  EXPECT_EQ(journal.back(), "in.OnDestroy");
  EXPECT_EQ(&Player::Current(), &player);
  EXPECT_TRUE(outer);
}

}  // namespace

namespace {

TEST(RunStats, PercentileAndWorstFrameBesideTheMean) {
  engine::Player::RunStats st;
  EXPECT_EQ(st.percentileSeconds(0.99), 0);
  for (int i = 0; i < 990; ++i) st.Add(0.001);
  for (int i = 0; i < 10; ++i) st.Add(0.004);
  st.Add(0.030);  // one spike
  EXPECT_DOUBLE_EQ(st.worstSeconds, 0.030);
  // The frames sum to 990 * 0.001 + 10 * 0.004 + 0.030 = 1.06 s, spread over 1001 frames.
  EXPECT_NEAR(st.meanFrameSeconds(), (0.99 + 0.04 + 0.03) / 1001, 1e-12);
  // The buckets are 2% wide: a percentile is exact to that.
  EXPECT_NEAR(st.percentileSeconds(0.5), 0.001, 0.001 * 0.021);
  // 99% of 1001 frames is 990.99, so the rank falls just past the 990 fast frames, on the first of
  // the 4 ms ones.
  EXPECT_NEAR(st.percentileSeconds(0.99), 0.004, 0.004 * 0.021);
  // The top percentile is the exact worst value and not a bucket's approximation.
  EXPECT_DOUBLE_EQ(st.percentileSeconds(1.0), 0.030);
}

}  // namespace

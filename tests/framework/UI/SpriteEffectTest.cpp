// Frame-sequence effects: stepping, wrapping, stopping, the death sequence and the frame timing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Player.h"
#include "engine/core/SpriteRenderer.h"
#include "framework/UI/MySpriteEffect.h"
#include "framework/UI/UIEffect.h"
#include "tests/common/FrameStepper.h"

namespace {

// Plays short named frame sequences and checks which sprite the renderer shows after each step of
// time. Make builds an object with a renderer showing "start" and then adds the effect, so "start"
// in an expected list means that the effect has not drawn yet. Most tests call Advance by hand
// with a chosen time; the last one lets the player's frames drive the effects. A frame lasts 0.2 s
// in these tests.
std::vector<std::shared_ptr<engine::Sprite>> Frames(std::initializer_list<const char*> names) {
  std::vector<std::shared_ptr<engine::Sprite>> out;
  for (const char* n : names) out.push_back(engine::SpriteRenderer::NamedSprite(n));
  return out;
}

struct SpriteEffectTest : ::testing::Test {
  engine::Player player;
  // Belongs to the effect made last. Each Make replaces it, so a test with two effects must keep
  // the first renderer itself if it still needs it.
  engine::SpriteRenderer* renderer = nullptr;

  template <class T>
  T* Make() {
    engine::GameObject* go = engine::GameObject::Create("Effect");
    renderer = go->AddComponent<engine::SpriteRenderer>();
    renderer->sprite = engine::SpriteRenderer::NamedSprite("start");
    return go->AddComponent<T>();
  }
  std::string Shown() const { return renderer->spriteName(); }
};

TEST_F(SpriteEffectTest, SequencesStepWrapAndStopFrameByFrame) {
  enum Start { Forward, Backward };
  struct Case {
    const char* name;
    bool loop;
    Start start;
    int steps;
    std::vector<std::string> shown;  // after each frame period
    bool playingAfter;
  };
  // Playing starts at index 0 without drawing it, so the first change forward shows f1. Looping
  // wraps from 3 to 0, or from -1 to 2, which is why the backward loop opens with f2. Backward
  // without looping leaves the range on its first change, so it stops with "start" still shown.
  const Case cases[] = {
      {"forward once", false, Forward, 4, {"f1", "f2", "f2", "f2"}, false},
      {"forward looping", true, Forward, 5, {"f1", "f2", "f0", "f1", "f2"}, true},
      {"backward looping", true, Backward, 4, {"f2", "f1", "f0", "f2"}, true},
      {"backward once", false, Backward, 2, {"start", "start"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* fx = Make<MySpriteEffect>();
    fx->SpriteFrames = Frames({"f0", "f1", "f2"});
    fx->Init(c.loop);
    c.start == Forward ? fx->Play() : fx->PlayReverse();
    std::vector<std::string> shown;
    for (int i = 0; i < c.steps; ++i) {
      // A call moves by one frame at most, and the spare 0.05 s is dropped, so calls and list
      // entries match one to one.
      fx->Advance(0.25f);  // beyond one period of 0.2 s each time
      shown.push_back(Shown());
    }
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(fx->IsPlaying, c.playingAfter);
  }
}

TEST_F(SpriteEffectTest, ResumeAfterTheEndStopsAtOnceAndStopOrRewindResets) {
  auto* fx = Make<MySpriteEffect>();
  fx->SpriteFrames = Frames({"f0", "f1", "f2"});
  fx->Play();
  for (int i = 0; i < 3; ++i) fx->Advance(0.25f);
  EXPECT_FALSE(fx->IsPlaying);
  EXPECT_EQ(fx->mCurFrame, 3) << "one step beyond the last shown frame";
  // Resume keeps the index at 3, which is past the end, so the next change stops the effect again
  // without drawing.
  fx->Resume();
  fx->Advance(0.25f);
  EXPECT_FALSE(fx->IsPlaying);
  EXPECT_EQ(Shown(), "f2");
  // Rewind draws the first frame at once and sets the effect playing, since the next Advance moves
  // on without a call to Play.
  fx->Rewind();
  EXPECT_EQ(Shown(), "f0");
  fx->Advance(0.25f);
  EXPECT_EQ(Shown(), "f1");
  fx->Stop();
  EXPECT_EQ(Shown(), "f0");
  EXPECT_FALSE(fx->IsPlaying);
}

TEST_F(SpriteEffectTest, TheRemainderOfAFramePeriodIsDropped) {
  auto* fx = Make<MySpriteEffect>();
  fx->SpriteFrames = Frames({"f0", "f1", "f2", "f3"});
  fx->Play();
  // 0.15 s steps against 0.2 s frames: the change comes every second step, because timing starts from 0
  // after each change (carrying the 0.1 s over would change on the third step).
  std::vector<std::string> shown;
  for (int i = 0; i < 6; ++i) {
    fx->Advance(0.15f);
    shown.push_back(Shown());
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"start", "f1", "f1", "f2", "f2", "f3"}));
}

TEST_F(SpriteEffectTest, DeathRunsOnlyWhileTheMainSequenceIsNotPlayingAndKeepsItsLastFrame) {
  auto* fx = Make<MySpriteEffect>();
  fx->SpriteFrames = Frames({"f0", "f1"});
  fx->DeathSpriteFrames = Frames({"d0", "d1", "d2"});
  fx->Init(true);
  fx->Play();
  fx->PlayDeath();
  fx->Advance(0.25f);
  fx->Advance(0.25f);
  EXPECT_EQ(Shown(), "f0") << "the looping main sequence holds the death sequence back";
  // With the main sequence no longer playing, the death sequence moves. It starts at index 0
  // undrawn, so d1 is the first frame seen, and d2 stays once the end is passed.
  fx->Pause();
  std::vector<std::string> shown;
  for (int i = 0; i < 4; ++i) {
    fx->Advance(0.25f);
    shown.push_back(Shown());
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"d1", "d2", "d2", "d2"}));
  EXPECT_FALSE(fx->IsDeathPlaying);

  auto* empty = Make<MySpriteEffect>();  // no main frames: the death sequence runs at once
  empty->DeathSpriteFrames = Frames({"d0", "d1"});
  empty->Play();
  empty->PlayDeath();
  empty->Advance(0.25f);
  EXPECT_EQ(Shown(), "d1");
  // There is no first main frame to go back to, so the death frame is left in place.
  empty->Stop();
  EXPECT_EQ(Shown(), "d1") << "stopping an empty sequence shows nothing";
}

TEST_F(SpriteEffectTest, UIEffectPlaysFromItsStartAndMySpriteEffectWaitsForPlay) {
  testing_support::FrameStepper frames(player, 0.06);
  auto* ui = Make<UIEffect>();
  engine::SpriteRenderer* uiRenderer = renderer;
  ui->SpriteFrames = Frames({"u0", "u1", "u2"});
  // Play is not called here: this effect starts by itself, unlike the one made next.
  ui->Init(true);
  auto* my = Make<MySpriteEffect>();
  my->SpriteFrames = Frames({"m0", "m1"});
  EXPECT_EQ(ui->ImageSource(), uiRenderer);
  EXPECT_EQ(my->renderer(), renderer);

  frames.Step(3);  // 0.18 s
  EXPECT_EQ(uiRenderer->spriteName(), "start");
  frames.Step();  // 0.24 s > 0.2 s
  EXPECT_EQ(uiRenderer->spriteName(), "u1");
  // Three steps add 0.18 s. Had the 0.04 s left from the last change been kept, the total would be
  // 0.22 s and u2 would already show.
  frames.Step(3);
  EXPECT_EQ(uiRenderer->spriteName(), "u1");
  frames.Step();
  EXPECT_EQ(uiRenderer->spriteName(), "u2");
  EXPECT_FALSE(my->IsPlaying);
  EXPECT_EQ(Shown(), "start");
}

}  // namespace

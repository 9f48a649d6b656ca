/*
 * Steps through sprite lists by elapsed time and shows the result on the object's sprite renderer.
 * Awake finds that renderer, Update feeds the frame time to Advance, and Advance moves an index
 * and passes the chosen sprite to Show. The play flags and indices are shared by the control
 * methods and Advance, so a control call takes effect at the next step.
 */
#include "framework/UI/SpriteFrameEffect.h"

#include <string>

#include "engine/core/Time.h"
#include "engine/ui/UIProperties.h"

namespace {
// Keeps order and duplicates: a sprite named twice in a row stays up for two steps.
std::vector<std::shared_ptr<engine::Sprite>> Named(const std::vector<std::string>& names) {
  std::vector<std::shared_ptr<engine::Sprite>> out;
  out.reserve(names.size());
  for (const std::string& n : names) out.push_back(engine::SpriteRenderer::NamedSprite(n));
  return out;
}
}  // namespace

void SpriteFrameEffect::Awake() { target_ = GetComponent<engine::SpriteRenderer>(); }

void SpriteFrameEffect::Update() { Advance(static_cast<float>(engine::Time::deltaTime())); }

// Without a renderer nothing is drawn, yet the indices in Advance keep moving.
void SpriteFrameEffect::Show(const std::shared_ptr<engine::Sprite>& sprite) {
  if (engine::SpriteRenderer* r = target_.get()) r->sprite = sprite;
}

void SpriteFrameEffect::Stop() {
  mCurFrame = 0;
  if (FrameCount() > 0) Show(SpriteFrames[0]);
  IsPlaying = false;
}

// Stop clears IsPlaying, so Play has to come second. Play also sets Foward, so a reversed sequence
// restarts forward from frame 0.
void SpriteFrameEffect::Rewind() {
  Stop();
  Play();
}

void SpriteFrameEffect::Advance(float dt) {
  if (IsPlaying && FrameCount() > 0) {
    mDelta += dt;
    // At 5 FPS the period is 0.2 s. With calls of 0.125 s the sum goes 0.125, 0.25, so the index
    // steps on every second call. One call moves at most one frame, however large dt is.
    if (mDelta > 1.0f / FPS) {
      mDelta = 0.0f;
      mCurFrame += Foward ? 1 : -1;
      if (mCurFrame < 0 || mCurFrame >= FrameCount()) {
        // Past either end: a looping sequence wraps round, one that does not stops there.
        if (!Loop) {
          IsPlaying = false;
          return;
        }
        // With 3 frames, going forward 3 becomes 0 and going backward -1 becomes 2.
        mCurFrame = mCurFrame < 0 ? FrameCount() - 1 : 0;
      }
      Show(SpriteFrames[static_cast<std::size_t>(mCurFrame)]);
    }
  } else if (IsDeathPlaying && DeathFrameCount() > 0) {
    mDeathDelta += dt;
    if (mDeathDelta > 1.0f / DeathFPS) {
      mDeathDelta = 0.0f;
      ++mDeathCurFrame;
      if (mDeathCurFrame < DeathFrameCount()) {
        Show(DeathSpriteFrames[static_cast<std::size_t>(mDeathCurFrame)]);
      } else {
        IsDeathPlaying = false;  // finished; the last frame stays shown
      }
    }
  }
}

void SpriteFrameEffect::ApplyProperties(std::string_view json) {
  engine::UIProperties p(typeName_, json);
  std::vector<std::string> frames;
  p.Read("SpriteFrames", frames);
  // An empty list keeps the frames already set.
  if (!frames.empty()) SpriteFrames = Named(frames);
  std::vector<std::string> death;
  p.Read("DeathSpriteFrames", death);
  if (!death.empty()) DeathSpriteFrames = Named(death);
  p.Read("FPS", FPS);
  p.Read("DeathFPS", DeathFPS);
  p.Read("Loop", Loop);
  p.Read("Foward", Foward);
}

// SpriteFrameEffect: the frame-sequence animation UIEffect and MySpriteEffect share. It swaps the sprite
// of its object's sprite renderer (found when the behaviour wakes) through SpriteFrames at FPS frames
// per second, forward or backward, once or looping, and runs a separate one-shot death sequence
// (DeathSpriteFrames at DeathFPS) while the main one is not playing.
//
// Each frame at most one of them advances, the main one first: its frame time accumulates and, once it
// exceeds one frame period, the accumulator restarts from 0 (the remainder is dropped) and the index
// steps. Past either end a looping sequence wraps round and shows the frame; one that does not loop
// stops with the last shown frame kept and the index left one step beyond it (Stop or Rewind reset
// it). The death sequence steps the same way, shows each frame while the index is inside the list and
// stops for good at its end, its last frame kept. An empty list never changes the sprite.
//
// Stored properties: SpriteFrames and DeathSpriteFrames (sprite asset names), FPS, DeathFPS, Loop,
// Foward. Main thread only.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "engine/assets/Sprite.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Handle.h"
#include "engine/core/SpriteRenderer.h"

class SpriteFrameEffect : public engine::Behaviour {
 public:
  std::vector<std::shared_ptr<engine::Sprite>> SpriteFrames;
  float FPS = 5.0f;
  bool IsPlaying = false;
  bool Foward = true;
  bool Loop = false;
  int mCurFrame = 0;
  float mDelta = 0.0f;

  std::vector<std::shared_ptr<engine::Sprite>> DeathSpriteFrames;
  float DeathFPS = 5.0f;
  bool IsDeathPlaying = false;
  int mDeathCurFrame = 0;
  float mDeathDelta = 0.0f;

  int FrameCount() const { return static_cast<int>(SpriteFrames.size()); }
  int DeathFrameCount() const { return static_cast<int>(DeathSpriteFrames.size()); }

  void Init(bool isLoop) { Loop = isLoop; }
  void Play() {
    IsPlaying = true;
    Foward = true;
  }
  void PlayReverse() {
    IsPlaying = true;
    Foward = false;
  }
  void Pause() { IsPlaying = false; }
  void Resume() { IsPlaying = true; }
  void Stop();
  void Rewind();
  void PlayDeath() { IsDeathPlaying = true; }

  // Advances the sequences by `deltaSeconds` (what every frame does with the frame time).
  void Advance(float deltaSeconds);

  void ApplyProperties(std::string_view json) override;

 protected:
  // `typeName` names the effect in property errors.
  explicit SpriteFrameEffect(const char* typeName) : typeName_(typeName) {}
  // The renderer the frames go to (null when the object has none).
  engine::SpriteRenderer* Target() const { return target_.get(); }
  void Awake() override;
  void Update() override;

 private:
  void Show(const std::shared_ptr<engine::Sprite>& sprite);

  const char* typeName_;
  engine::Handle<engine::SpriteRenderer> target_;
};

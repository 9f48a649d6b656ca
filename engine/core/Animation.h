// Animation: plays named clips on its object. Each clip added gets a state (its name, time, speed and
// whether it plays); `clip` is the default clip that Play() starts and that starts by itself when the
// behaviour starts with playAutomatically. A playing state advances by the frame time times its speed;
// a clip that does not loop stops at its length (or at 0 when running backward). Playing a clip stops
// the others. The headless engine animates nothing else: the states' times are the result. Stored
// properties: clips (names), clipLengths (seconds, by position; 1 when missing), clip (the default
// clip's name), playAutomatically, loop (every clip loops). Main thread only.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Behaviour.h"

namespace engine {

struct AnimationClip {
  std::string name;
  float length = 1.0f;
  bool loop = false;
};

struct AnimationState {
  std::string name;
  std::shared_ptr<AnimationClip> clip;
  float speed = 1.0f;
  float time = 0.0f;
  bool enabled = false;  // playing
};

class Animation : public Behaviour {
 public:
  std::shared_ptr<AnimationClip> clip;
  bool playAutomatically = true;

  // Adds (or replaces) the clip's state under `name`.
  void AddClip(std::shared_ptr<AnimationClip> c, std::string name);
  // The state of the clip named `name`; null when there is none.
  AnimationState* GetState(std::string_view name);
  int GetClipCount() const { return static_cast<int>(states_.size()); }
  // Plays the default clip / the named one from its start; false when there is no such clip.
  bool Play();
  bool Play(std::string_view name);
  void Stop();
  bool isPlaying() const;
  bool IsPlaying(std::string_view name) const;

  void ApplyProperties(std::string_view json) override;

 protected:
  void Start() override;
  void Update() override;

 private:
  std::vector<AnimationState> states_;
};

}  // namespace engine

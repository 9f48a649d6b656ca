/*
 * Keeps a clock for each named state and moves it by frame time times speed. ApplyProperties
 * builds the states from stored data, Start may begin the default clip, and Update then advances
 * the enabled states until they wrap or stop. States are found by the name given to AddClip, not
 * by the clip's own name, so Play() succeeds only when some state is named like the default clip.
 */
#include "engine/core/Animation.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Time.h"
#include "engine/ui/UIProperties.h"

namespace engine {

void Animation::AddClip(std::shared_ptr<AnimationClip> c, std::string name) {
  if (!c) return;
  // Replacing a clip keeps the state's time, speed and enabled flag, so a swap during play goes on
  // from the old time.
  if (AnimationState* s = GetState(name)) {
    s->clip = std::move(c);
    return;
  }
  // Growing the vector can move the states, so a pointer from an earlier GetState must not be kept
  // across this call.
  states_.push_back(AnimationState{std::move(name), std::move(c)});
}

AnimationState* Animation::GetState(std::string_view name) {
  for (AnimationState& s : states_)
    if (s.name == name) return &s;
  return nullptr;
}

bool Animation::Play() { return clip && Play(clip->name); }

bool Animation::Play(std::string_view name) {
  AnimationState* target = GetState(name);
  if (!target) return false;
  for (AnimationState& s : states_) s.enabled = false;
  target->enabled = true;
  // A backward clip starts at its end: with speed -1 and length 2, time runs from 2 down to 0.
  target->time = target->speed < 0 ? target->clip->length : 0.0f;
  return true;
}

void Animation::Stop() {
  for (AnimationState& s : states_) {
    s.enabled = false;
    s.time = 0.0f;
  }
}

bool Animation::isPlaying() const {
  return std::any_of(states_.begin(), states_.end(), [](const AnimationState& s) { return s.enabled; });
}

bool Animation::IsPlaying(std::string_view name) const {
  return std::any_of(states_.begin(), states_.end(),
                     [name](const AnimationState& s) { return s.enabled && s.name == name; });
}

void Animation::Start() {
  if (playAutomatically) Play();
}

void Animation::Update() {
  const float dt = static_cast<float>(Time::deltaTime());
  for (AnimationState& s : states_) {
    if (!s.enabled) continue;
    s.time += dt * s.speed;
    const float length = s.clip->length;
    if (s.clip->loop) {
      // fmod keeps the sign of the time, so the length is added and the remainder taken again:
      // time -0.5 with length 2 gives 1.5. A zero length is left out because fmod by 0 is NaN.
      if (length > 0) s.time = std::fmod(std::fmod(s.time, length) + length, length);
    } else if (s.time >= length || s.time <= 0.0f) {
      s.time = std::clamp(s.time, 0.0f, length);
      s.enabled = false;
    }
  }
}

void Animation::ApplyProperties(std::string_view json) {
  UIProperties p("Animation", json);
  std::vector<std::string> names;
  p.Read("clips", names);
  std::vector<float> lengths;
  p.Read("clipLengths", lengths);
  bool loop = false;
  p.Read("loop", loop);
  std::string defaultClip;
  p.Read("clip", defaultClip);
  p.Read("playAutomatically", playAutomatically);
  for (std::size_t i = 0; i < names.size(); ++i) {
    const float length = i < lengths.size() ? lengths[i] : 1.0f;
    AddClip(std::make_shared<AnimationClip>(AnimationClip{names[i], length, loop}), names[i]);
  }
  for (const AnimationState& s : states_)
    if (s.name == defaultClip) clip = s.clip;
  if (!defaultClip.empty() && !clip) p.Reject("clip");
}

}  // namespace engine

// AudioSource: a sound emitter on a scene object. The headless engine plays no sound: the component
// keeps its settings (clip name, volume, loop, mute) and a playing flag that Play and Stop set, so code
// that drives audio runs unchanged. Main thread only, like every component.
#pragma once

#include <string>

#include "engine/core/Component.h"

namespace engine {

class AudioSource : public Component {
 public:
  std::string clip;
  float volume = 1.0f;
  bool loop = false;
  bool mute = false;

  void Play() { playing_ = true; }
  void Stop() { playing_ = false; }
  bool isPlaying() const { return playing_; }

 private:
  bool playing_ = false;
};

}  // namespace engine

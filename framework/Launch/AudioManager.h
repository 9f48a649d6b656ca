// Audio::AudioManager: the sound manager. Its set-up gives its scene object an audio source when it
// has none; playSound is accepted and does nothing. A MonoSingleton; main thread only.
#pragma once

#include <string_view>

#include "framework/Common/MonoSingleton.h"

namespace Audio {

class AudioManager : public MonoSingleton<AudioManager> {
 public:
  void playSound(std::string_view audioName) { (void)audioName; }

 protected:
  void Init() override;
};

}  // namespace Audio

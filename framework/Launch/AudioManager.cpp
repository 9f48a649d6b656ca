/*
 * Adds an audio source only when the object lacks one, so repeating Init adds no duplicate.
 */
#include "framework/Launch/AudioManager.h"

#include "engine/core/AudioSource.h"

namespace Audio {

void AudioManager::Init() {
  if (gameObject()->GetComponent<engine::AudioSource>() == nullptr) gameObject()->AddComponent<engine::AudioSource>();
}

}  // namespace Audio

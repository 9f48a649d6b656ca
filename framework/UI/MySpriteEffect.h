// MySpriteEffect: a frame-sequence effect (SpriteFrameEffect.h) that stays idle until Play. `renderer`
// is the sprite renderer it shows its frames on. Main thread only.
#pragma once

#include "framework/UI/SpriteFrameEffect.h"

class MySpriteEffect : public SpriteFrameEffect {
 public:
  MySpriteEffect() : SpriteFrameEffect("MySpriteEffect") {}
  engine::SpriteRenderer* renderer() const { return Target(); }
};

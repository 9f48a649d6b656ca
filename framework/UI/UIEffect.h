// UIEffect: a frame-sequence effect (SpriteFrameEffect.h) that starts playing forward as soon as its
// object starts. ImageSource is the sprite renderer it shows its frames on. Main thread only.
#pragma once

#include "framework/UI/SpriteFrameEffect.h"

class UIEffect : public SpriteFrameEffect {
 public:
  UIEffect() : SpriteFrameEffect("UIEffect") {}
  engine::SpriteRenderer* ImageSource() const { return Target(); }

 protected:
  void Start() override { Play(); }
};

// CameraFit: gives its object's camera the whole screen as viewport (x 0, y 0, width 1, height 1), when
// the behaviour wakes and on FitCamera. An object without a camera is left alone. Main thread only.
#pragma once

#include "engine/core/Behaviour.h"

class CameraFit : public engine::Behaviour {
 public:
  void FitCamera();

 protected:
  void Awake() override { FitCamera(); }
};

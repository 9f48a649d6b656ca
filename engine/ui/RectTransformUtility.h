// RectTransformUtility: screen points and UI element planes. A screen point is cast as a ray from the
// camera (ScreenPointToRay); without a camera (screen-overlay UI) the ray runs straight into the screen
// from the point's place in world space, where the screen's centre is the world origin (the space the
// top-level rectangles lay out in). Main thread only.
#pragma once

#include <optional>

#include "engine/core/Geometry.h"
#include "engine/core/Vector2.h"
#include "engine/core/Vector3.h"

namespace engine {

class Camera;
class RectTransform;

class RectTransformUtility {
 public:
  static Ray ScreenPointToRay(const Camera* cam, Vector2 screen);
  // The world point where the ray through the screen point meets the element's plane (through its
  // position, facing along its forward); none when the ray runs parallel to the plane or away from it.
  static std::optional<Vector3> ScreenPointToWorldPointInRectangle(const RectTransform& rect, Vector2 screen,
                                                                   const Camera* cam);
};

}  // namespace engine

// Camera: a view into the scene from its object's transform, looking along the transform's forward
// (+z) with +y up. `rect` is the viewport as a fraction of the screen (x, y from the lower-left corner,
// width, height); the projection is perspective (fieldOfView, vertical, in degrees) or orthographic
// (orthographicSize: half the view height in world units), between nearClipPlane and farClipPlane.
// Viewport points run 0..1 across the viewport with z the distance in front of the camera along its
// forward; screen points are in pixels of the whole screen (Screen::width x height). Stored
// properties: fieldOfView, orthographic, orthographicSize, nearClipPlane, farClipPlane, rect
// ([x, y, width, height]). Main thread only.
#pragma once

#include <string_view>

#include "engine/core/Component.h"
#include "engine/core/Geometry.h"
#include "engine/core/Matrix4x4.h"
#include "engine/core/Vector2.h"
#include "engine/core/Vector3.h"

namespace engine {

class Camera : public Component {
 public:
  float fieldOfView = 60.0f;
  bool orthographic = false;
  float orthographicSize = 5.0f;
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000.0f;
  Rect rect{0.0f, 0.0f, 1.0f, 1.0f};

  // The viewport in screen pixels.
  Rect pixelRect() const;
  // Viewport width over height (1 for an empty viewport).
  float aspect() const;
  Matrix4x4 projectionMatrix() const;
  // World to view space: the camera at the origin looking down -z.
  Matrix4x4 worldToCameraMatrix() const;

  Vector3 WorldToViewportPoint(Vector3 world) const;
  Vector3 WorldToScreenPoint(Vector3 world) const;
  // The world point at the viewport point (x, y) and z units in front of the camera.
  Vector3 ViewportToWorldPoint(Vector3 viewport) const;
  Vector3 ScreenToViewportPoint(Vector3 screen) const;
  // The ray from the camera through a screen point (z ignored), starting on the near plane.
  Ray ScreenPointToRay(Vector2 screen) const;

  void ApplyProperties(std::string_view json) override;
};

}  // namespace engine

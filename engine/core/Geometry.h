// Rect, Ray and Plane: plain geometric values (a viewport rectangle, a pick ray, the plane of a UI
// element). Any thread.
#pragma once

#include <optional>

#include "engine/core/Vector2.h"
#include "engine/core/Vector3.h"

namespace engine {

struct Rect {
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;

  bool Contains(Vector2 p) const { return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

struct Ray {
  Vector3 origin;
  Vector3 direction;  // unit length
  Vector3 GetPoint(float distance) const { return origin + direction * distance; }
};

struct Plane {
  Vector3 normal;  // unit length
  float distance = 0.0f;

  static Plane FromNormalAndPoint(Vector3 normal, Vector3 point) {
    const Vector3 n = normal.normalized();
    return {n, -Vector3::Dot(n, point)};
  }
  // The distance along the ray to the plane; none when the ray runs parallel to it or away from it.
  std::optional<float> Raycast(const Ray& ray) const {
    const float denom = Vector3::Dot(ray.direction, normal);
    if (denom > -1e-6f && denom < 1e-6f) return std::nullopt;
    const float enter = -(Vector3::Dot(ray.origin, normal) + distance) / denom;
    if (enter < 0.0f) return std::nullopt;
    return enter;
  }
};

}  // namespace engine

// Quaternion: a rotation. Euler angles are in degrees and apply about z first, then x, then y (so a
// rotation of (x, y, z) equals Euler(0, y, 0) * Euler(x, 0, 0) * Euler(0, 0, z)); eulerAngles answers
// each angle in [0, 360). A plain value, any thread.
#pragma once

#include "engine/core/Vector3.h"

namespace engine {

struct Quaternion {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 1.0f;

  static constexpr Quaternion identity() { return {0.0f, 0.0f, 0.0f, 1.0f}; }
  static Quaternion Euler(Vector3 degrees);
  static Quaternion AngleAxis(float degrees, Vector3 axis);
  Vector3 eulerAngles() const;
  Quaternion normalized() const;
  // The opposite rotation (of a unit quaternion).
  Quaternion inverse() const { return {-x, -y, -z, w}; }

  friend Quaternion operator*(Quaternion a, Quaternion b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
            a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
  }
  // The vector rotated.
  friend Vector3 operator*(Quaternion q, Vector3 v) {
    const Vector3 u{q.x, q.y, q.z};
    const Vector3 t = Vector3::Cross(u, v) * 2.0f;
    return v + t * q.w + Vector3::Cross(u, t);
  }
  friend bool operator==(const Quaternion&, const Quaternion&) = default;
};

}  // namespace engine

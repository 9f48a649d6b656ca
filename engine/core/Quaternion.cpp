#include "engine/core/Quaternion.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/core/Matrix4x4.h"

namespace engine {

namespace {
constexpr float kDeg = 180.0f / std::numbers::pi_v<float>;

float Wrap360(float degrees) {
  float d = std::fmod(degrees, 360.0f);
  if (d < 0.0f) d += 360.0f;
  return d >= 359.9995f ? 0.0f : d;
}
}  // namespace

Quaternion Quaternion::AngleAxis(float degrees, Vector3 axis) {
  const Vector3 a = axis.normalized();
  const float half = degrees / kDeg * 0.5f;
  const float s = std::sin(half);
  return {a.x * s, a.y * s, a.z * s, std::cos(half)};
}

Quaternion Quaternion::Euler(Vector3 d) {
  return AngleAxis(d.y, {0, 1, 0}) * AngleAxis(d.x, {1, 0, 0}) * AngleAxis(d.z, {0, 0, 1});
}

Quaternion Quaternion::normalized() const {
  const float n = std::sqrt(x * x + y * y + z * z + w * w);
  if (n < 1e-12f) return identity();
  return {x / n, y / n, z / n, w / n};
}

Vector3 Quaternion::eulerAngles() const {
  // R = Ry(b) * Rx(a) * Rz(c): R(1,2) = -sin a, R(0,2) / R(2,2) = tan b, R(1,0) / R(1,1) = tan c.
  const Matrix4x4 r = Matrix4x4::Rotate(normalized());
  const float sa = std::clamp(-r(1, 2), -1.0f, 1.0f);
  const float a = std::asin(sa);
  float b = 0.0f;
  float c = 0.0f;
  if (std::fabs(sa) < 0.99999f) {
    b = std::atan2(r(0, 2), r(2, 2));
    c = std::atan2(r(1, 0), r(1, 1));
  } else {
    // Looking straight up or down: y and z turn about the same axis; put it all in y.
    b = std::atan2(-r(2, 0), r(0, 0));
  }
  return {Wrap360(a * kDeg), Wrap360(b * kDeg), Wrap360(c * kDeg)};
}

}  // namespace engine

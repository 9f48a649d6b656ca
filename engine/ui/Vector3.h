// Vector3: three floats (a local position or a scale). A plain value, any thread.
#pragma once

namespace engine {

struct Vector3 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;

  static constexpr Vector3 one() { return {1.0f, 1.0f, 1.0f}; }
  friend bool operator==(const Vector3&, const Vector3&) = default;
};

}  // namespace engine

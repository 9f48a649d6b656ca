// Color: red, green, blue and alpha, each from 0 to 1. A plain value, any thread.
#pragma once

namespace engine {

struct Color {
  float r = 1.0f;
  float g = 1.0f;
  float b = 1.0f;
  float a = 1.0f;

  static constexpr Color white() { return {1.0f, 1.0f, 1.0f, 1.0f}; }
  static constexpr Color black() { return {0.0f, 0.0f, 0.0f, 1.0f}; }
  friend bool operator==(const Color&, const Color&) = default;
};

}  // namespace engine

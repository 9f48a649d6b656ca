// UIProperties: reads a UI component's stored properties (a JSON object text, as a prefab keeps them)
// into typed fields. Each Read leaves the field untouched when the key is absent, and also when its
// value has the wrong shape; such keys are collected, and when the reader goes out of scope it logs one
// console error naming the component and every bad key. Text that is not a JSON object (or nests too
// deeply) is logged the same way and reads as empty. Keys nobody reads are ignored. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Geometry.h"
#include "engine/ui/Color.h"
#include "engine/ui/Vector2.h"
#include "engine/ui/Vector3.h"

namespace engine {

class UIProperties {
 public:
  UIProperties(std::string component, std::string_view json);
  ~UIProperties();
  UIProperties(const UIProperties&) = delete;
  UIProperties& operator=(const UIProperties&) = delete;

  // A finite number.
  void Read(const char* key, float& out);
  // A number with an integral value that fits.
  void Read(const char* key, int& out);
  void Read(const char* key, bool& out);
  void Read(const char* key, std::string& out);
  // [x, y] or {"x": .., "y": ..}; a missing member keeps its value.
  void Read(const char* key, Vector2& out);
  // [x, y, z] or {"x": .., "y": .., "z": ..}; a missing member keeps its value.
  void Read(const char* key, Vector3& out);
  // [r, g, b] or [r, g, b, a] or {"r": .., "g": .., "b": .., "a": ..}; a missing member keeps its value.
  void Read(const char* key, Color& out);
  // [x, y, width, height] or {"x": .., "y": .., "width": .., "height": ..}; a missing member keeps its value.
  void Read(const char* key, Rect& out);
  // An array of strings / of finite numbers (all or nothing).
  void Read(const char* key, std::vector<std::string>& out);
  void Read(const char* key, std::vector<float>& out);
  // Counts `key` as bad: for a value of the right shape that the component still cannot take.
  void Reject(const char* key);

 private:
  struct Doc;
  std::string component_;
  std::unique_ptr<Doc> doc_;
  std::string bad_;  // the bad keys, comma separated, or why the text was refused
};

}  // namespace engine

// Shader properties: named values a shader reads (int, float, 4-vector, colour, 4x4 matrix, compute
// buffer, texture). Shader::PropertyToID turns a name into the id every setter and getter takes (the
// same name always gives the same id; the first sight of a name stores it, later lookups allocate
// nothing). ShaderProperties is the list of set values, kept by a material and by each renderer's own
// per-renderer overrides; MaterialPropertyBlock is the caller's scratch copy of such overrides
// (Renderer::GetPropertyBlock / SetPropertyBlock). Clear keeps the storage, so a reused block settles
// at no allocation per write. Main thread only.
#pragma once

#include <memory>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "engine/assets/Texture.h"
#include "engine/core/ComputeBuffer.h"
#include "engine/core/Matrix4x4.h"
#include "engine/core/Vector4.h"
#include "engine/ui/Color.h"

namespace engine {

class Shader {
 public:
  static int PropertyToID(std::string_view name);
};

using ShaderValue =
    std::variant<int, float, Vector4, Color, Matrix4x4, std::shared_ptr<Texture>, std::shared_ptr<ComputeBuffer>>;

class ShaderProperties {
 public:
  void Set(int id, const ShaderValue& value) {
    for (auto& [key, v] : values_)
      if (key == id) {
        v = value;
        return;
      }
    values_.emplace_back(id, value);
  }
  const ShaderValue* Find(int id) const {
    for (const auto& [key, v] : values_)
      if (key == id) return &v;
    return nullptr;
  }
  // The value when it is set with type T.
  template <class T>
  const T* Get(int id) const {
    const ShaderValue* v = Find(id);
    return v ? std::get_if<T>(v) : nullptr;
  }
  // The same by property name.
  template <class T>
  void Set(std::string_view name, T&& v) {
    Set(Shader::PropertyToID(name), ShaderValue(std::forward<T>(v)));
  }
  template <class T>
  const T* Get(std::string_view name) const {
    return Get<T>(Shader::PropertyToID(name));
  }
  void Clear() { values_.clear(); }
  bool empty() const { return values_.empty(); }
  std::size_t size() const { return values_.size(); }
  // Copies other's values into this storage (reusing it).
  void Assign(const ShaderProperties& other) { values_.assign(other.values_.begin(), other.values_.end()); }

 private:
  std::vector<std::pair<int, ShaderValue>> values_;
};

class MaterialPropertyBlock {
 public:
  void SetInt(int id, int v) { props_.Set(id, v); }
  void SetFloat(int id, float v) { props_.Set(id, v); }
  void SetVector(int id, Vector4 v) { props_.Set(id, v); }
  void SetColor(int id, Color v) { props_.Set(id, v); }
  void SetMatrix(int id, const Matrix4x4& v) { props_.Set(id, v); }
  void SetBuffer(int id, std::shared_ptr<ComputeBuffer> v) { props_.Set(id, std::move(v)); }
  void SetTexture(int id, std::shared_ptr<Texture> v) { props_.Set(id, std::move(v)); }
  template <class T>
  void Set(std::string_view name, T&& v) {
    props_.Set(name, std::forward<T>(v));
  }
  template <class T>
  const T* Get(std::string_view name) const {
    return props_.Get<T>(name);
  }

  void Clear() { props_.Clear(); }
  bool isEmpty() const { return props_.empty(); }
  ShaderProperties& properties() { return props_; }
  const ShaderProperties& properties() const { return props_; }

 private:
  ShaderProperties props_;
};

}  // namespace engine

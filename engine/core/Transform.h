// Transform: an object's placement, as a local position, rotation and scale relative to the nearest
// ancestor that has a transform (objects without one count as the identity). World values are composed
// through the hierarchy on every read (nothing is cached, so a parent's change shows at once) and a
// world write is turned into the local value that gives it. GameObject::transform() answers an object's
// transform, adding a plain one when it has none. Re-parenting with worldPositionStays keeps the world
// placement (GameObject::SetParent). Stored properties: localPosition, localEulerAngles, localScale.
// Main thread only.
#pragma once

#include <string_view>

#include "engine/core/Component.h"
#include "engine/core/Matrix4x4.h"
#include "engine/core/Quaternion.h"
#include "engine/core/Vector3.h"

namespace engine {

class UIProperties;

class Transform : public Component {
 public:
  // Derived transforms (a UI rectangle) compute the local position from their own layout values.
  virtual Vector3 localPosition() const { return localPosition_; }
  virtual void set_localPosition(Vector3 v) { localPosition_ = v; }
  Quaternion localRotation() const { return localRotation_; }
  void set_localRotation(Quaternion q) { localRotation_ = q.normalized(); }
  Vector3 localEulerAngles() const { return localRotation_.eulerAngles(); }
  void set_localEulerAngles(Vector3 degrees) { localRotation_ = Quaternion::Euler(degrees); }
  Vector3 localScale() const { return localScale_; }
  void set_localScale(Vector3 s) { localScale_ = s; }

  Vector3 position() const;
  void set_position(Vector3 p);
  Quaternion rotation() const;
  void set_rotation(Quaternion q);
  Vector3 eulerAngles() const { return rotation().eulerAngles(); }
  void set_eulerAngles(Vector3 degrees) { set_rotation(Quaternion::Euler(degrees)); }
  // The world scale as far as a scale can express it (a rotated, non-uniformly scaled parent shears).
  Vector3 lossyScale() const;

  Matrix4x4 LocalMatrix() const { return Matrix4x4::TRS(localPosition(), localRotation_, localScale_); }
  Matrix4x4 localToWorldMatrix() const;
  Matrix4x4 worldToLocalMatrix() const { return localToWorldMatrix().inverse(); }
  // Sets the local values so that the world matrix becomes `world` (rotation and positive scale kept,
  // shear dropped).
  void SetWorldMatrix(const Matrix4x4& world);

  Vector3 TransformPoint(Vector3 p) const { return localToWorldMatrix().MultiplyPoint3x4(p); }
  Vector3 InverseTransformPoint(Vector3 p) const { return worldToLocalMatrix().MultiplyPoint3x4(p); }
  Vector3 TransformDirection(Vector3 d) const { return rotation() * d; }
  Vector3 forward() const { return rotation() * Vector3::forward(); }

  // The transform of the nearest ancestor object that has one; null at the top.
  Transform* parent() const;

  void ApplyProperties(std::string_view json) override;

 protected:
  // Reads the stored rotation and scale (and the local position when `withPosition`).
  void ReadPlacement(UIProperties& p, bool withPosition);

  Vector3 localPosition_;

 private:
  Quaternion localRotation_;
  Vector3 localScale_ = Vector3::one();
};

}  // namespace engine

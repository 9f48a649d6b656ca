/*
 * Finds the nearest transform up the GameObject chain, composes local values through those
 * ancestors for world reads, and for world writes applies the parent's inverse so that the stored
 * local values give the requested placement.
 */
#include "engine/core/Transform.h"

#include "engine/core/GameObject.h"
#include "engine/ui/UIProperties.h"

namespace engine {

Transform* Transform::parent() const {
  for (GameObject* go = gameObject() ? gameObject()->parent() : nullptr; go; go = go->parent())
    if (auto* t = go->GetComponent<Transform>()) return t;
  return nullptr;
}

Matrix4x4 Transform::localToWorldMatrix() const {
  Matrix4x4 m = LocalMatrix();
  // The ancestor's matrix goes on the left, so the child's own placement applies first: unrotated
  // and unscaled, a child at x 2 under a parent at x 10 lands at 12.
  for (const Transform* p = parent(); p; p = p->parent()) m = p->LocalMatrix() * m;
  return m;
}

Vector3 Transform::position() const { return localToWorldMatrix().MultiplyPoint3x4({}); }

void Transform::set_position(Vector3 p) {
  const Transform* up = parent();
  set_localPosition(up ? up->worldToLocalMatrix().MultiplyPoint3x4(p) : p);
}

Quaternion Transform::rotation() const {
  Quaternion q = localRotation_;
  // Only rotations are multiplied, so ancestor scale and shear cannot disturb the result.
  for (const Transform* p = parent(); p; p = p->parent()) q = p->localRotation_ * q;
  return q;
}

void Transform::set_rotation(Quaternion q) {
  const Transform* up = parent();
  localRotation_ = (up ? up->rotation().inverse() * q : q).normalized();
}

Vector3 Transform::lossyScale() const {
  Vector3 t, s;
  Quaternion r;
  localToWorldMatrix().Decompose(t, r, s);
  return s;
}

void Transform::SetWorldMatrix(const Matrix4x4& world) {
  const Transform* up = parent();
  const Matrix4x4 local = up ? up->worldToLocalMatrix() * world : world;
  Vector3 t, s;
  Quaternion r;
  local.Decompose(t, r, s);
  localRotation_ = r;
  localScale_ = s;
  set_localPosition(t);
}

void Transform::ReadPlacement(UIProperties& p, bool withPosition) {
  // Writes the field directly, bypassing the virtual set_localPosition; a derived transform that
  // lays itself out passes false.
  if (withPosition) p.Read("localPosition", localPosition_);
  Vector3 euler = localEulerAngles();
  p.Read("localEulerAngles", euler);
  set_localEulerAngles(euler);
  p.Read("localScale", localScale_);
}

void Transform::ApplyProperties(std::string_view json) {
  UIProperties p("Transform", json);
  ReadPlacement(p, true);
}

}  // namespace engine

/*
 * Turns box and sphere colliders into world-space volumes and tests two volumes for overlap. A
 * volume is a snapshot taken through the object's matrix, so it is out of date once the transform
 * or the collider's fields change. Overlap looks at the volumes alone; isTrigger and enabled are
 * for the caller to check.
 */
#include "engine/core/Collider.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/ui/UIProperties.h"

namespace engine {

namespace {
Matrix4x4 WorldOf(const Component& c) {
  const Transform* t = c.gameObject() ? c.gameObject()->GetComponent<Transform>() : nullptr;
  return t ? t->localToWorldMatrix() : Matrix4x4::identity();
}

bool SphereTouchesBox(Vector3 c, float r, const Collider::Bounds& b) {
  // Clamping the centre gives the box point nearest to it, or the centre itself when it lies
  // inside. For a box from -1 to 1 and a sphere at (3, 0, 0) with radius 2, that is (1, 0, 0) at
  // distance 2, which counts as touching.
  const Vector3 nearest{std::clamp(c.x, b.min.x, b.max.x), std::clamp(c.y, b.min.y, b.max.y),
                        std::clamp(c.z, b.min.z, b.max.z)};
  return (nearest - c).magnitude() <= r;
}
}  // namespace

bool Collider::Overlap(const Volume& a, const Volume& b) {
  if (a.sphere && b.sphere) return (a.center - b.center).magnitude() <= a.radius + b.radius;
  if (a.sphere) return SphereTouchesBox(a.center, a.radius, b.bounds);
  if (b.sphere) return SphereTouchesBox(b.center, b.radius, a.bounds);
  // Boxes overlap only if their ranges meet on all three axes; a gap on one is enough to part
  // them.
  return a.bounds.min.x <= b.bounds.max.x && b.bounds.min.x <= a.bounds.max.x && a.bounds.min.y <= b.bounds.max.y &&
         b.bounds.min.y <= a.bounds.max.y && a.bounds.min.z <= b.bounds.max.z && b.bounds.min.z <= a.bounds.max.z;
}

void Collider::ReadCommon(UIProperties& p) {
  p.Read("isTrigger", isTrigger);
  p.Read("enabled", enabled);
  p.Read("center", center);
}

Collider::Volume BoxCollider::volume() const {
  const Matrix4x4 m = WorldOf(*this);
  const Vector3 half = size * 0.5f;
  // Starts inside out so that the first corner replaces both ends.
  Bounds b{{1e30f, 1e30f, 1e30f}, {-1e30f, -1e30f, -1e30f}};
  for (int i = 0; i < 8; ++i) {
    // The bits of i choose the signs: i = 5 takes +x, -y, +z.
    const Vector3 corner{center.x + ((i & 1) ? half.x : -half.x), center.y + ((i & 2) ? half.y : -half.y),
                         center.z + ((i & 4) ? half.z : -half.z)};
    // Under rotation any corner may be the outermost, so all eight are transformed. A unit cube
    // turned 45 degrees about y reaches about 0.707 along x instead of 0.5.
    const Vector3 w = m.MultiplyPoint3x4(corner);
    b.min = {std::min(b.min.x, w.x), std::min(b.min.y, w.y), std::min(b.min.z, w.z)};
    b.max = {std::max(b.max.x, w.x), std::max(b.max.y, w.y), std::max(b.max.z, w.z)};
  }
  Volume v;
  v.bounds = b;
  return v;
}

void BoxCollider::ApplyProperties(std::string_view json) {
  UIProperties p("BoxCollider", json);
  ReadCommon(p);
  p.Read("size", size);
}

Collider::Volume SphereCollider::volume() const {
  const Matrix4x4 m = WorldOf(*this);
  const Vector3 c = m.MultiplyPoint3x4(center);
  // A column's length is the scale along that axis: scale (1, 3, 2) with radius 0.5 gives 1.5.
  const float r =
      radius * std::max({m.GetColumn3(0).magnitude(), m.GetColumn3(1).magnitude(), m.GetColumn3(2).magnitude()});
  return {{c - Vector3{r, r, r}, c + Vector3{r, r, r}}, true, c, r};
}

void SphereCollider::ApplyProperties(std::string_view json) {
  UIProperties p("SphereCollider", json);
  ReadCommon(p);
  p.Read("radius", radius);
}

}  // namespace engine

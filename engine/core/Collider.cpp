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
  const Vector3 nearest{std::clamp(c.x, b.min.x, b.max.x), std::clamp(c.y, b.min.y, b.max.y),
                        std::clamp(c.z, b.min.z, b.max.z)};
  return (nearest - c).magnitude() <= r;
}
}  // namespace

bool Collider::Intersects(const Collider& other) const {
  const auto* s1 = dynamic_cast<const SphereCollider*>(this);
  const auto* s2 = dynamic_cast<const SphereCollider*>(&other);
  if (s1 && s2) return (s1->worldCenter() - s2->worldCenter()).magnitude() <= s1->worldRadius() + s2->worldRadius();
  if (s1) return SphereTouchesBox(s1->worldCenter(), s1->worldRadius(), other.bounds());
  if (s2) return SphereTouchesBox(s2->worldCenter(), s2->worldRadius(), bounds());
  const Bounds a = bounds(), b = other.bounds();
  return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y &&
         a.min.z <= b.max.z && b.min.z <= a.max.z;
}

void Collider::ReadCommon(UIProperties& p) {
  p.Read("isTrigger", isTrigger);
  p.Read("enabled", enabled);
  p.Read("center", center);
}

Collider::Bounds BoxCollider::bounds() const {
  const Matrix4x4 m = WorldOf(*this);
  const Vector3 half = size * 0.5f;
  Bounds b{{1e30f, 1e30f, 1e30f}, {-1e30f, -1e30f, -1e30f}};
  for (int i = 0; i < 8; ++i) {
    const Vector3 corner{center.x + ((i & 1) ? half.x : -half.x), center.y + ((i & 2) ? half.y : -half.y),
                         center.z + ((i & 4) ? half.z : -half.z)};
    const Vector3 w = m.MultiplyPoint3x4(corner);
    b.min = {std::min(b.min.x, w.x), std::min(b.min.y, w.y), std::min(b.min.z, w.z)};
    b.max = {std::max(b.max.x, w.x), std::max(b.max.y, w.y), std::max(b.max.z, w.z)};
  }
  return b;
}

void BoxCollider::ApplyProperties(std::string_view json) {
  UIProperties p("BoxCollider", json);
  ReadCommon(p);
  p.Read("size", size);
}

Vector3 SphereCollider::worldCenter() const { return WorldOf(*this).MultiplyPoint3x4(center); }

float SphereCollider::worldRadius() const {
  const Matrix4x4 m = WorldOf(*this);
  const float s = std::max({m.GetColumn3(0).magnitude(), m.GetColumn3(1).magnitude(), m.GetColumn3(2).magnitude()});
  return radius * s;
}

Collider::Bounds SphereCollider::bounds() const {
  const Vector3 c = worldCenter();
  const float r = worldRadius();
  return {c - Vector3{r, r, r}, c + Vector3{r, r, r}};
}

void SphereCollider::ApplyProperties(std::string_view json) {
  UIProperties p("SphereCollider", json);
  ReadCommon(p);
  p.Read("radius", radius);
}

}  // namespace engine

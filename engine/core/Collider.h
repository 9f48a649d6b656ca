// Colliders: simple volumes on an object (a box or a sphere, placed by the object's transform) that
// report contacts. A trigger collider reports other colliders entering it: once per fixed step, after
// the behaviours' FixedUpdate, every pair of enabled colliders on active objects, at least one of them
// a trigger, that overlaps now and did not at the previous check calls OnTriggerEnter on the active,
// enabled behaviours of both objects (each is given the other collider). A pair that stays overlapping
// reports nothing more until it has separated. Volumes are tested in world space as axis-aligned boxes
// (a rotated box counts by its bounds) and spheres (radius scaled by the largest scale axis).
// Stored properties: isTrigger, enabled, center, and size (box) or radius (sphere). Main thread only.
#pragma once

#include <string_view>

#include "engine/core/Component.h"
#include "engine/core/Vector3.h"

namespace engine {

class UIProperties;

class Collider : public Component {
 public:
  bool isTrigger = false;
  bool enabled = true;
  Vector3 center;

  // World-space axis-aligned bounds.
  struct Bounds {
    Vector3 min;
    Vector3 max;
  };
  // The world-space volume: its bounds, and for a sphere its centre and radius. Computing it walks the
  // transform hierarchy, so a check of many pairs takes it once per collider.
  struct Volume {
    Bounds bounds;
    bool sphere = false;
    Vector3 center;
    float radius = 0.0f;
  };
  virtual Volume volume() const = 0;
  // True when the volumes overlap (touching counts).
  static bool Overlap(const Volume& a, const Volume& b);

 protected:
  void ReadCommon(UIProperties& p);
};

class BoxCollider : public Collider {
 public:
  Vector3 size = Vector3::one();
  Volume volume() const override;
  void ApplyProperties(std::string_view json) override;
};

class SphereCollider : public Collider {
 public:
  float radius = 0.5f;
  // The radius scales with the largest scale axis.
  Volume volume() const override;
  void ApplyProperties(std::string_view json) override;
};

}  // namespace engine

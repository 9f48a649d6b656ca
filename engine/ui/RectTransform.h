// RectTransform: the transform of a UI element, placing a rectangle in its parent's rectangle. The
// anchors (corners, as fractions of the parent's size) and the pivot place it; anchoredPosition is the
// pivot's offset from the anchors' reference point (the point of the anchor rectangle at the pivot's
// fractions) and sizeDelta how much larger than the anchor span it is. offsetMin and offsetMax (the
// lower-left and upper-right corners' offsets from their anchors) are derived from those; setting one
// moves that corner only. The parent's rectangle is its own rect() when the parent object has a
// rectangle transform, else the screen (Screen::width x height) centred on the parent's origin. The
// local position follows from the anchored position (x, y) and its own depth (z); writing it, or the
// world position, moves the anchored position. Stored properties: anchoredPosition, sizeDelta,
// anchorMin, anchorMax, pivot, localEulerAngles, localScale. Main thread only.
#pragma once

#include <string_view>

#include "engine/core/Geometry.h"
#include "engine/core/Transform.h"
#include "engine/core/Vector2.h"
#include "engine/core/Vector3.h"

namespace engine {

class RectTransform : public Transform {
 public:
  Vector2 anchoredPosition;
  Vector2 sizeDelta{100.0f, 100.0f};
  Vector2 anchorMin{0.5f, 0.5f};
  Vector2 anchorMax{0.5f, 0.5f};
  Vector2 pivot{0.5f, 0.5f};

  Vector2 offsetMin() const;
  void set_offsetMin(Vector2 value);
  Vector2 offsetMax() const;
  void set_offsetMax(Vector2 value);

  // The rectangle in this element's own space (the pivot at the origin).
  Rect rect() const;
  // This element's rectangle inside the parent rectangle `parent`, both in the parent's space.
  Rect RectIn(const Rect& parent) const;

  Vector3 localPosition() const override;
  void set_localPosition(Vector3 v) override;

  void ApplyProperties(std::string_view json) override;

 private:
  Rect ParentRect() const;
  // The anchors' reference point in the parent's space.
  Vector2 AnchorReference(const Rect& parent) const;
};

}  // namespace engine

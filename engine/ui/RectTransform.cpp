/*
 * Computes a UI element's rectangle and position from its anchors, pivot, anchoredPosition and
 * sizeDelta. Corner offsets and the local x and y are worked out on demand, and their setters
 * write back to those fields. Sizes depend on the parent, so rect() climbs through ParentRect
 * until it meets an object without a rectangle transform, where the screen stands in.
 */
#include "engine/ui/RectTransform.h"

#include "engine/core/GameObject.h"
#include "engine/core/Screen.h"
#include "engine/ui/UIProperties.h"

namespace engine {

Vector2 RectTransform::offsetMin() const { return anchoredPosition - sizeDelta * pivot; }

Vector2 RectTransform::offsetMax() const { return anchoredPosition + sizeDelta * (Vector2{1.0f, 1.0f} - pivot); }

void RectTransform::set_offsetMin(Vector2 value) {
  // Keep the upper corner where it is and move the lower one by the difference.
  const Vector2 shift = value - offsetMin();
  // With size 100, pivot 0.5 and position 0, raising the lower x offset from -50 to -30 gives size
  // 80 and position 10, so the upper offset stays 50.
  sizeDelta = sizeDelta - shift;
  anchoredPosition = anchoredPosition + shift * (Vector2{1.0f, 1.0f} - pivot);
}

void RectTransform::set_offsetMax(Vector2 value) {
  const Vector2 shift = value - offsetMax();
  sizeDelta = sizeDelta + shift;
  // The pivot moves by its own fraction of the growth, which leaves the lower corner in place.
  anchoredPosition = anchoredPosition + shift * pivot;
}

Rect RectTransform::ParentRect() const {
  const GameObject* up = gameObject() ? gameObject()->parent() : nullptr;
  if (const auto* p = up ? up->GetComponent<RectTransform>() : nullptr) return p->rect();
  const float w = static_cast<float>(Screen::width());
  const float h = static_cast<float>(Screen::height());
  return {-w / 2, -h / 2, w, h};
}

Vector2 RectTransform::AnchorReference(const Rect& parent) const {
  const Vector2 size{parent.width, parent.height};
  const Vector2 lo = Vector2{parent.x, parent.y} + size * anchorMin;
  const Vector2 hi = Vector2{parent.x, parent.y} + size * anchorMax;
  return lo + (hi - lo) * pivot;
}

Rect RectTransform::RectIn(const Rect& parent) const {
  const Vector2 span = Vector2{parent.width, parent.height} * (anchorMax - anchorMin);
  // Stretched anchors (0 to 1) in an 800 wide parent with sizeDelta -20 give a width of 780, a
  // margin of 10 on both sides when centred.
  const Vector2 size = span + sizeDelta;
  const Vector2 pivotAt = AnchorReference(parent) + anchoredPosition;
  const Vector2 min = pivotAt - size * pivot;
  return {min.x, min.y, size.x, size.y};
}

Rect RectTransform::rect() const {
  const Rect r = RectIn(ParentRect());
  // Only the size is taken from RectIn; the corner is restated relative to the pivot.
  return {-pivot.x * r.width, -pivot.y * r.height, r.width, r.height};
}

Vector3 RectTransform::localPosition() const {
  const Vector2 at = AnchorReference(ParentRect()) + anchoredPosition;
  return {at.x, at.y, localPosition_.z};
}

void RectTransform::set_localPosition(Vector3 v) {
  // The inverse of localPosition(), using the parent rectangle as it is now; a later parent resize
  // can shift the local position again.
  anchoredPosition = Vector2{v.x, v.y} - AnchorReference(ParentRect());
  localPosition_.z = v.z;
}

void RectTransform::ApplyProperties(std::string_view json) {
  UIProperties p("RectTransform", json);
  p.Read("anchoredPosition", anchoredPosition);
  p.Read("sizeDelta", sizeDelta);
  p.Read("anchorMin", anchorMin);
  p.Read("anchorMax", anchorMax);
  p.Read("pivot", pivot);
  ReadPlacement(p, false);
}

}  // namespace engine

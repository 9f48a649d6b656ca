// RectTransform: the rectangle a UI element takes in its parent's rectangle. The anchors (corners, as
// fractions of the parent's size) and the pivot place it; anchoredPosition is the pivot's offset from
// the anchors' reference point and sizeDelta how much larger than the anchor span it is. offsetMin and
// offsetMax (the lower-left and upper-right corners' offsets from their anchors) are derived from those;
// setting one moves that corner only. localPosition and localScale are the element's own placement and
// size factor; the headless engine keeps them apart from the anchored placement and draws nothing.
// Stored properties: anchoredPosition, sizeDelta, anchorMin, anchorMax, pivot, localPosition,
// localScale. Main thread only.
#pragma once

#include <string_view>

#include "engine/core/Component.h"
#include "engine/ui/Vector2.h"
#include "engine/ui/Vector3.h"

namespace engine {

class RectTransform : public Component {
 public:
  Vector2 anchoredPosition;
  Vector2 sizeDelta{100.0f, 100.0f};
  Vector2 anchorMin{0.5f, 0.5f};
  Vector2 anchorMax{0.5f, 0.5f};
  Vector2 pivot{0.5f, 0.5f};
  Vector3 localPosition;
  Vector3 localScale = Vector3::one();

  Vector2 offsetMin() const;
  void set_offsetMin(Vector2 value);
  Vector2 offsetMax() const;
  void set_offsetMax(Vector2 value);

  void ApplyProperties(std::string_view json) override;
};

}  // namespace engine

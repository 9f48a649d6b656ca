// UILayout: where the UI stands on a screen of a given size. Walks the current scene's active objects
// in draw order (roots in creation order, each object before its children, siblings in order) and
// places every object with a rectangle transform by its anchors, pivot, anchored position, size and
// local scale (x, y) inside its parent's rectangle; the parent of a top-level element (or of one whose
// parent object has no rectangle transform) is the whole screen. Rotation is not drawn. Rectangles are
// in screen pixels with the origin at the lower-left corner. Main thread only.
#pragma once

#include <vector>

#include "engine/core/Geometry.h"

namespace engine {

class GameObject;
class RectTransform;

struct UIElementRect {
  GameObject* object;
  RectTransform* rect;
  Rect screen;
};

std::vector<UIElementRect> LayoutUI(float screenWidth, float screenHeight);

}  // namespace engine

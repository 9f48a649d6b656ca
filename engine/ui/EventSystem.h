// EventSystem: turns pointer input (sent by the runner, a terminal front end or a test) into UI events
// on the object under the pointer. The object under the pointer is the last-drawn element of the UI
// layout at the current screen size (UILayout.h) that contains the point and shows something or takes
// events (an image, a text, a sprite renderer or a pointer handler). Each event goes to the handlers on
// that object, or on its nearest ancestor that has a handler of that kind:
//   PointerDown  pointer down to the handler found from the object under the pointer; that object takes
//                the press, and the nearest drag handler from there becomes the drag target
//   PointerMove  once the pointer has moved dragThreshold pixels from the press, begin drag, then a drag
//                event on every move while dragging
//   PointerUp    pointer up to the object that took the press; a click when the pointer is still over
//                the object whose click handler took the press and no drag happened; end drag when
//                dragging
// Both event cameras are eventCamera (null: screen-overlay UI). One pointer; a down while one is held
// is ignored. Destroyed targets are skipped. Main thread only.
#pragma once

#include "engine/core/Vector2.h"
#include "engine/ui/PointerEvents.h"

namespace engine {

class EventSystem {
 public:
  Camera* eventCamera = nullptr;
  float dragThreshold = 10.0f;

  // The object under the screen point, or null.
  static GameObject* RaycastUI(Vector2 screen);

  void PointerDown(Vector2 screen);
  void PointerMove(Vector2 screen);
  void PointerUp(Vector2 screen);
  // Down and up at one point.
  void Click(Vector2 screen);
  bool pointerHeld() const { return held_; }
  const PointerEventData& pointer() const { return data_; }

 private:
  PointerEventData data_;
  bool held_ = false;
};

}  // namespace engine

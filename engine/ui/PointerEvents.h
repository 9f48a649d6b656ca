// Pointer events: what the event system tells UI components about one pointer (a touch or the mouse),
// and the handler interfaces a component implements to hear them. A component receives an event when it
// sits on the object under the pointer or on its nearest ancestor that handles that kind of event.
// Main thread only.
#pragma once

#include "engine/core/Handle.h"
#include "engine/core/Vector2.h"

namespace engine {

class Camera;
class GameObject;

struct PointerEventData {
  Vector2 position;                 // screen pixels, origin at the lower-left corner
  Vector2 delta;                    // since the previous event of this pointer
  Vector2 pressPosition;            // where the press began
  Handle<GameObject> pointerEnter;  // the object under the pointer
  Handle<GameObject> pointerPress;  // the object that took the press
  Handle<GameObject> pointerDrag;   // the object being dragged
  // The cameras of the canvas under the pointer and of the one that took the press (null for a
  // screen-overlay UI, where screen points are world points).
  Camera* enterEventCamera = nullptr;
  Camera* pressEventCamera = nullptr;
  bool dragging = false;
  bool eligibleForClick = false;
};

struct IPointerDownHandler {
  virtual ~IPointerDownHandler() = default;
  virtual void OnPointerDown(PointerEventData& eventData) = 0;
};
struct IPointerUpHandler {
  virtual ~IPointerUpHandler() = default;
  virtual void OnPointerUp(PointerEventData& eventData) = 0;
};
struct IPointerClickHandler {
  virtual ~IPointerClickHandler() = default;
  virtual void OnPointerClick(PointerEventData& eventData) = 0;
};
struct IBeginDragHandler {
  virtual ~IBeginDragHandler() = default;
  virtual void OnBeginDrag(PointerEventData& eventData) = 0;
};
struct IDragHandler {
  virtual ~IDragHandler() = default;
  virtual void OnDrag(PointerEventData& eventData) = 0;
};
struct IEndDragHandler {
  virtual ~IEndDragHandler() = default;
  virtual void OnEndDrag(PointerEventData& eventData) = 0;
};

}  // namespace engine

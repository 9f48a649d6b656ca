// UIDrag: lets the player drag a UI element with the pointer and tells the scripts. At drag begin the
// pointer's screen point is projected onto the element's plane (with the camera of the object the
// pointer entered) and m_offset becomes the element's position minus that point; when the point
// cannot be projected the previous offset stays. Then, and on every drag move and at drag end, the
// pointer is projected again (with the press camera) and the element's world position becomes the
// projected point plus m_offset, so the point first grabbed stays under the pointer; an unprojectable
// point leaves the element where it is. Each event then calls its callback, if set. Console lines:
// "IBeginDragHandler.OnBeginDrag", "IEndDragHandler.OnEndDrag", "IPointerClickHandler.OnPointerClick".
// Main thread only.
#pragma once

#include <functional>

#include "engine/core/Behaviour.h"
#include "engine/core/Handle.h"
#include "engine/core/Vector3.h"
#include "engine/ui/PointerEvents.h"
#include "engine/ui/RectTransform.h"

class UIDrag : public engine::Behaviour,
               public engine::IPointerClickHandler,
               public engine::IBeginDragHandler,
               public engine::IDragHandler,
               public engine::IEndDragHandler {
 public:
  std::function<void()> dragBeginCallback;
  std::function<void()> dragMovedCallback;
  std::function<void()> dragEndedCallback;
  std::function<void()> dragClickCallback;

  engine::RectTransform* m_rect() const { return rect_.get(); }
  engine::Vector3 m_offset;

  void OnBeginDrag(engine::PointerEventData& eventData) override;
  void OnDrag(engine::PointerEventData& eventData) override;
  void OnEndDrag(engine::PointerEventData& eventData) override;
  void OnPointerClick(engine::PointerEventData& eventData) override;

 protected:
  void Awake() override { rect_ = GetComponent<engine::RectTransform>(); }

 private:
  void SetDraggedPosition(const engine::PointerEventData& eventData);

  engine::Handle<engine::RectTransform> rect_;
};

/*
 * Turns pointer events into moves of the element and script calls. Begin, move and end place the
 * element before running their callback, so a script reads the new position; a click moves
 * nothing.
 */
#include "framework/UI/UIDrag.h"

#include "engine/core/Console.h"
#include "engine/ui/RectTransformUtility.h"

using engine::RectTransformUtility;

void UIDrag::OnBeginDrag(engine::PointerEventData& eventData) {
  engine::Console::Log("IBeginDragHandler.OnBeginDrag");
  if (engine::RectTransform* rect = rect_.get()) {
    // With the element at (100, 50) and the grab at (90, 45), the offset is (10, 5); dragging to
    // (200, 45) then puts the element at (210, 50).
    if (auto at = RectTransformUtility::ScreenPointToWorldPointInRectangle(*rect, eventData.position,
                                                                           eventData.enterEventCamera))
      m_offset = rect->position() - *at;
  }
  SetDraggedPosition(eventData);
  if (dragBeginCallback) dragBeginCallback();
}

void UIDrag::OnDrag(engine::PointerEventData& eventData) {
  SetDraggedPosition(eventData);
  if (dragMovedCallback) dragMovedCallback();
}

void UIDrag::OnEndDrag(engine::PointerEventData& eventData) {
  engine::Console::Log("IEndDragHandler.OnEndDrag");
  SetDraggedPosition(eventData);
  if (dragEndedCallback) dragEndedCallback();
}

void UIDrag::OnPointerClick(engine::PointerEventData&) {
  engine::Console::Log("IPointerClickHandler.OnPointerClick");
  if (dragClickCallback) dragClickCallback();
}

void UIDrag::SetDraggedPosition(const engine::PointerEventData& eventData) {
  engine::RectTransform* rect = rect_.get();
  // Without a rect nothing moves, but the event methods still run their callbacks.
  if (!rect) return;
  if (auto at = RectTransformUtility::ScreenPointToWorldPointInRectangle(*rect, eventData.position,
                                                                         eventData.pressEventCamera))
    rect->set_position(*at + m_offset);
}

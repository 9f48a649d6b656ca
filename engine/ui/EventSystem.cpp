/*
 * Routes one pointer's input to handler components. A press hit-tests the laid-out UI from the top
 * element down, then climbs parents to settle the press and drag targets. These stay in data_,
 * which later moves and the release read back, while held_ marks the time between press and
 * release. Handlers get data_ by reference, so what they write to it steers the rest of the
 * gesture.
 */
#include "engine/ui/EventSystem.h"

#include <exception>
#include <string>

#include "engine/core/Behaviour.h"
#include "engine/core/Console.h"
#include "engine/core/GameObject.h"
#include "engine/core/Screen.h"
#include "engine/core/SpriteRenderer.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/UILayout.h"

namespace engine {

namespace {
// Only a Behaviour can be switched off; a component of another type listens until it is being
// destroyed.
bool Listens(const Component* c) {
  if (c->IsDestroying()) return false;
  if (const auto* b = dynamic_cast<const Behaviour*>(c)) return b->isActiveAndEnabled();
  return true;
}

// The first listening component of kind I on `go`.
template <class I>
I* HandlerOn(GameObject* go) {
  // A component that is not listening is passed over, so a later one of the same kind on this
  // object can still take the event.
  for (const auto& c : go->components())
    if (auto* h = dynamic_cast<I*>(c.get()); h && Listens(c.get())) return h;
  return nullptr;
}

// The object from `go` upward that handles I, or null.
template <class I>
GameObject* HandlerObject(GameObject* go) {
  for (; go; go = go->parent())
    if (HandlerOn<I>(go)) return go;
  return nullptr;
}

// Looks at `go` alone; callers do any climbing beforehand with HandlerObject. The catch matters to
// PointerUp: a std::exception escaping a handler there would skip the reset of held_, and later
// presses would be ignored.
template <class I, class F>
void Send(GameObject* go, F&& call) {
  if (!go || go->IsDestroying()) return;
  if (I* h = HandlerOn<I>(go)) {
    try {
      call(*h);
    } catch (const std::exception& e) {
      Console::Write(LogType::Exception, std::string("EventSystem: a handler threw: ") + e.what());
    }
  }
}

// An object with none of these components is passed through, so a bare layout container does not
// block what is drawn beneath it.
bool Shows(const GameObject* go) {
  for (const auto& c : go->components()) {
    const Component* p = c.get();
    if (dynamic_cast<const Image*>(p) || dynamic_cast<const Text*>(p) || dynamic_cast<const SpriteRenderer*>(p) ||
        dynamic_cast<const IPointerDownHandler*>(p) || dynamic_cast<const IPointerClickHandler*>(p) ||
        dynamic_cast<const IBeginDragHandler*>(p) || dynamic_cast<const IDragHandler*>(p))
      return true;
  }
  return false;
}
}  // namespace

GameObject* EventSystem::RaycastUI(Vector2 screen) {
  const auto rects = LayoutUI(static_cast<float>(Screen::width()), static_cast<float>(Screen::height()));
  // LayoutUI lists elements in draw order, so the first match from the back is the topmost one.
  for (auto it = rects.rbegin(); it != rects.rend(); ++it)
    if (it->screen.Contains(screen) && Shows(it->object)) return it->object;
  return nullptr;
}

void EventSystem::PointerDown(Vector2 screen) {
  if (held_) return;
  held_ = true;
  // A fresh record drops the targets and the dragging flag of the previous gesture.
  data_ = PointerEventData{};
  data_.position = data_.pressPosition = screen;
  data_.enterEventCamera = data_.pressEventCamera = eventCamera;
  GameObject* hit = RaycastUI(screen);
  data_.pointerEnter = hit;
  GameObject* down = HandlerObject<IPointerDownHandler>(hit);
  // Without a down handler the click handler's object takes the press, which gives PointerUp a
  // target to compare for the click.
  data_.pointerPress = down ? down : HandlerObject<IPointerClickHandler>(hit);
  data_.pointerDrag = HandlerObject<IDragHandler>(hit);
  data_.eligibleForClick = true;
  Send<IPointerDownHandler>(down, [this](auto& h) { h.OnPointerDown(data_); });
}

void EventSystem::PointerMove(Vector2 screen) {
  // Must come before position is overwritten. Moves without a press update these two fields and
  // stop there.
  data_.delta = screen - data_.position;
  data_.position = screen;
  if (!held_) return;
  data_.pointerEnter = RaycastUI(screen);
  GameObject* drag = data_.pointerDrag.get();
  if (!drag) return;
  // With the default threshold of 10, a press at (100, 100) starts dragging at (106, 108), exactly
  // 10 pixels away.
  if (!data_.dragging && (screen - data_.pressPosition).magnitude() >= dragThreshold) {
    data_.dragging = true;
    data_.eligibleForClick = false;
    Send<IBeginDragHandler>(drag, [this](auto& h) { h.OnBeginDrag(data_); });
  }
  // Flag and target are read again because OnBeginDrag may have changed them. The move that starts
  // the drag also sends the first OnDrag.
  if (data_.dragging) Send<IDragHandler>(data_.pointerDrag.get(), [this](auto& h) { h.OnDrag(data_); });
}

void EventSystem::PointerUp(Vector2 screen) {
  if (!held_) return;
  data_.delta = screen - data_.position;
  data_.position = screen;
  GameObject* hit = RaycastUI(screen);
  data_.pointerEnter = hit;
  GameObject* press = data_.pointerPress.get();
  Send<IPointerUpHandler>(press, [this](auto& h) { h.OnPointerUp(data_); });
  GameObject* clickHere = HandlerObject<IPointerClickHandler>(hit);
  // Both ends are resolved to their click handler, so pressing a button's label and releasing on
  // its icon still clicks the button.
  if (data_.eligibleForClick && clickHere && clickHere == HandlerObject<IPointerClickHandler>(press))
    Send<IPointerClickHandler>(clickHere, [this](auto& h) { h.OnPointerClick(data_); });
  if (data_.dragging) Send<IEndDragHandler>(data_.pointerDrag.get(), [this](auto& h) { h.OnEndDrag(data_); });
  // Cleared after the handlers have run, so OnEndDrag still sees dragging as true.
  data_.dragging = false;
  held_ = false;
}

// With no move in between, a press started here cannot turn into a drag.
void EventSystem::Click(Vector2 screen) {
  PointerDown(screen);
  PointerUp(screen);
}

}  // namespace engine

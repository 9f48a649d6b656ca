/*
 * Binds a window's elements by path and drives all three kinds of notice through one common
 * method. Showing resets the window, reveals the containers named by the slots, fills in the texts
 * and attaches a listener to each button; a press runs the callback, stores the index and hides
 * the window again. The answer is a static value, with -1 for a notice still open, so a waiting
 * routine needs nothing from the notice object.
 */
#include "framework/Update/UINoticeTip.h"

#include <exception>
#include <string>
#include <utility>

#include "framework/Common/Logger.h"

namespace {

template <class T>
engine::Handle<T> Element(engine::GameObject* window, std::string_view path, std::string& missing) {
  engine::GameObject* child = window->FindChild(path);
  T* element = nullptr;
  // A GameObject is no component, so it is taken directly and not through GetComponent.
  if constexpr (std::is_same_v<T, engine::GameObject>) {
    element = child;
  } else if (child != nullptr) {
    element = child->GetComponent<T>();
  }
  // Missing paths are gathered into one comma-separated list, so a window that lacks several
  // elements is reported once.
  if (element == nullptr) missing += missing.empty() ? std::string(path) : ", " + std::string(path);
  return engine::Handle<T>(element);
}

void SetText(const engine::Handle<engine::Text>& text, std::string_view value) {
  if (engine::Text* t = text.get()) t->text = value;
}

}  // namespace

void UINoticeTip::set_UIObject(engine::GameObject* window) {
  if (go.get() == window) return;
  go.reset(window);
  if (window != nullptr) {
    std::string missing;
    titleText = Element<engine::Text>(window, TITLE_PATH, missing);
    noticeText = Element<engine::Text>(window, NOTICE_PATH, missing);
    for (int i = 0; i < 3; ++i) {
      ContainerOf(i) = Element<engine::GameObject>(window, BUTTON_GO_PATHS[i], missing);
      ButtonOf(i) = Element<engine::Button>(window, BUTTON_PATHS[i], missing);
      LabelOf(i) = Element<engine::Text>(window, BUTTON_TEXT_PATHS[i], missing);
    }
    if (!missing.empty()) Logger::LogError("UINoticeTip window {0} lacks : {1}", window->name(), missing);
  }
  ResetView(isShowing_);
}

void UINoticeTip::ShowOneButtonTip(std::string_view title, std::string_view content, std::string_view btnText,
                                   Action callback) {
  Show(title, content, {{1, btnText, std::move(callback)}});
}

void UINoticeTip::ShowTwoButtonTip(std::string_view title, std::string_view content, std::string_view btnText1,
                                   std::string_view btnText2, Action callback1, Action callback2) {
  Show(title, content, {{0, btnText1, std::move(callback1)}, {2, btnText2, std::move(callback2)}});
}

void UINoticeTip::ShowThreeButtonTip(std::string_view title, std::string_view content, std::string_view btnText1,
                                     std::string_view btnText2, std::string_view btnText3, Action callback1,
                                     Action callback2, Action callback3) {
  Show(title, content,
       {{0, btnText1, std::move(callback1)}, {1, btnText2, std::move(callback2)}, {2, btnText3, std::move(callback3)}});
}

void UINoticeTip::Show(std::string_view title, std::string_view content, std::initializer_list<Slot> slots) {
  if (go.get() == nullptr) {
    Logger::LogError(NO_WINDOW_ERROR);
    return;
  }
  // Clears what the previous notice left before anything is set: otherwise its callbacks would run
  // on the next press too, and a two-button notice after a one-button one would still show the
  // middle button.
  ResetView(true);
  const unsigned serial = ++showSerial_;
  for (const Slot& slot : slots)
    if (engine::GameObject* container = ContainerOf(slot.button).get()) container->SetActive(true);
  SetText(titleText, title);
  SetText(noticeText, content);
  for (const Slot& slot : slots) SetText(LabelOf(slot.button), slot.label);

  // The reported index is the position in the slot list, not the button number: two buttons use
  // slots 0 and 2 but report 0 and 1. A button the window lacks still uses up its index, so the
  // ones after it keep theirs.
  int index = 0;
  for (const Slot& slot : slots) {
    engine::Button* button = ButtonOf(slot.button).get();
    if (button == nullptr) {
      ++index;
      continue;
    }
    // The listener holds a handle to this notice: it may run after DestroySelf (the window outlives
    // the notice until the end of the frame).
    button->onClick.AddListener([self = engine::Handle<UINoticeTip>(this), index, serial, callback = slot.callback] {
      if (callback) {
        try {
          callback();
        } catch (const std::exception& e) {
          Logger::LogError("UINoticeTip button {0} callback failed : {1}", index, e.what());
        }
      }
      // Looked up only after the callback, which may itself destroy the notice. The press is
      // recorded even then, so a waiting routine still ends.
      UINoticeTip* tip = self.get();
      // A callback that showed a new notice leaves it open and unanswered.
      if (tip != nullptr && tip->showSerial_ != serial) return;
      lastClickIndex_ = index;
      if (tip != nullptr) tip->ResetView(false);
    });
    ++index;
  }
}

void UINoticeTip::HideTip() {
  if (engine::GameObject* window = go.get()) window->SetActive(false);
}

engine::Routine UINoticeTip::WaitForResponse() const {
  co_await engine::WaitUntil{[] { return lastClickIndex_ != -1; }};
}

void UINoticeTip::Dispose() {
  if (engine::GameObject* window = go.get()) engine::Object::Destroy(window);
  // Cleared at once, although the window lives until the end of the frame, so that a notice shown
  // in between is refused as having no window.
  go.reset();
  MonoSingleton<UINoticeTip>::Dispose();
}

void UINoticeTip::ResetView(bool show) {
  isShowing_ = show;
  // Hiding keeps the index, because a press hides the window right after storing its answer and
  // the waiting routine reads it later.
  if (show) lastClickIndex_ = -1;
  engine::GameObject* window = go.get();
  if (window == nullptr) return;
  window->SetActive(show);
  for (int i = 0; i < 3; ++i) {
    if (engine::GameObject* container = ContainerOf(i).get()) container->SetActive(false);
    if (engine::Button* button = ButtonOf(i).get()) button->onClick.RemoveAllListeners();
  }
}

// These three lookups return references so that binding a window can assign the members through
// them. A number other than 0 or 1 gives the third button's element.
engine::Handle<engine::Text>& UINoticeTip::LabelOf(int button) {
  return button == 0 ? buttonOneText : button == 1 ? buttonTwoText : buttonThreeText;
}
engine::Handle<engine::Button>& UINoticeTip::ButtonOf(int button) {
  return button == 0 ? buttonOne : button == 1 ? buttonTwo : buttonThree;
}
engine::Handle<engine::GameObject>& UINoticeTip::ContainerOf(int button) {
  return button == 0 ? buttonOneGo : button == 1 ? buttonTwoGo : buttonThreeGo;
}

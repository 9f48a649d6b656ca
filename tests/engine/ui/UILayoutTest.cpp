// Rectangle layout on the screen, and pointer events routed to the element under the pointer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Player.h"
#include "engine/core/Screen.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UILayout.h"

using namespace engine;

namespace {

// The screen resolution is static state, so it is set to 1280 x 720 before a test and put back
// after it; the expected positions below rest on that size.
struct UILayoutTest : ::testing::Test {
  Player player;
  void SetUp() override { Screen::SetResolution(1280, 720); }
  void TearDown() override { Screen::SetResolution(1280, 720); }

  // Attaches the new object to its parent before the rectangle is added; a null parent leaves it a
  // root.
  static RectTransform* Element(const char* name, GameObject* parent) {
    GameObject* go = GameObject::Create(name);
    if (parent) go->SetParent(parent, false);
    return go->AddComponent<RectTransform>();
  }
  // Runs a fresh layout for the given size, so changes made since the last call count. An object
  // missing from the result records a failure and yields an empty rectangle, and the test goes on.
  static Rect ScreenRectOf(const GameObject* go, float w, float h) {
    for (const UIElementRect& e : LayoutUI(w, h))
      if (e.object == go) return e.screen;
    ADD_FAILURE() << "not laid out: " << go->path();
    return {};
  }
};

TEST_F(UILayoutTest, AnchorsPivotAndScalePlaceElementsAtEveryScreenSize) {
  RectTransform* root = Element("Root", nullptr);
  root->anchorMin = {0, 0};
  root->anchorMax = {1, 1};
  root->sizeDelta = {0, 0};
  RectTransform* corner = Element("Corner", root->gameObject());
  corner->anchorMin = corner->anchorMax = corner->pivot = {1, 1};
  corner->anchoredPosition = {-10, -10};
  // With anchors and pivot at the upper right, the right edge is 1280 - 10 = 1270 and the top 720
  // - 10 = 710, so the rectangle starts at (1170, 660).
  corner->sizeDelta = {100, 50};
  RectTransform* bar = Element("Bar", root->gameObject());  // bottom strip, 20 px in from both sides
  bar->anchorMin = {0, 0};
  bar->anchorMax = {1, 0};
  bar->pivot = {0.5f, 0};
  // The size is added to the anchor span: 1280 - 40 = 1240 wide, and the centred pivot leaves 20
  // px on either side.
  bar->sizeDelta = {-40, 30};
  RectTransform* grown = Element("Grown", corner->gameObject());  // fills the corner, doubled about its pivot
  grown->anchorMin = {0, 0};
  grown->anchorMax = {1, 1};
  grown->sizeDelta = {0, 0};
  // At 1280 x 720 the corner's centre is (1220, 685); 200 x 100 around it starts at (1120, 635).
  grown->set_localScale({2, 2, 1});

  struct Case {
    float w, h;
    Rect corner, bar, grown;
  };
  const Case cases[] = {
      {1280, 720, {1170, 660, 100, 50}, {20, 0, 1240, 30}, {1120, 635, 200, 100}},
      {800, 600, {690, 540, 100, 50}, {20, 0, 760, 30}, {640, 515, 200, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    EXPECT_EQ(ScreenRectOf(corner->gameObject(), c.w, c.h), c.corner);
    EXPECT_EQ(ScreenRectOf(bar->gameObject(), c.w, c.h), c.bar);
    EXPECT_EQ(ScreenRectOf(grown->gameObject(), c.w, c.h), c.grown);
  }

  // Grown is not switched off itself; it drops out because its parent is inactive.
  corner->gameObject()->SetActive(false);
  for (const UIElementRect& e : LayoutUI(1280, 720)) {
    EXPECT_NE(e.object, corner->gameObject()) << "inactive elements are not laid out";
    EXPECT_NE(e.object, grown->gameObject());
  }
}

TEST_F(UILayoutTest, LocalAndWorldPositionFollowTheAnchoredPosition) {
  RectTransform* root = Element("Root", nullptr);  // 1280 x 720, centred on the origin
  root->anchorMin = {0, 0};
  root->anchorMax = {1, 1};
  root->sizeDelta = {0, 0};
  RectTransform* e = Element("E", root->gameObject());
  e->anchorMin = e->anchorMax = {0, 0};  // lower-left corner of the root
  e->anchoredPosition = {50, 20};
  // The anchor is (-640, -360) from the root's centre, and the anchored position (50, 20) is added
  // to it.
  EXPECT_EQ(e->localPosition(), (Vector3{-590, -340, 0}));
  e->set_position({0, 0, 0});
  EXPECT_EQ(e->anchoredPosition, (Vector2{640, 360}));
  // The size was not set, so the default 100 x 100 applies around a centred pivot: 640 - 50 = 590
  // and 360 - 50 = 310.
  EXPECT_EQ(ScreenRectOf(e->gameObject(), 1280, 720), (Rect{590, 310, 100, 100}));
}

// Logs events as object name plus event. The log pointer must be set before the first event
// arrives, because the handlers write through it directly.
struct Clicks : Behaviour, IPointerClickHandler, IBeginDragHandler, IDragHandler, IEndDragHandler {
  std::vector<std::string>* log = nullptr;
  void OnPointerClick(PointerEventData&) override { log->push_back(name() + ".click"); }
  void OnBeginDrag(PointerEventData&) override { log->push_back(name() + ".begin"); }
  void OnDrag(PointerEventData& e) override { log->push_back(name() + ".drag " + std::to_string(int(e.position.x))); }
  void OnEndDrag(PointerEventData&) override { log->push_back(name() + ".end"); }
};

TEST_F(UILayoutTest, PointerEventsReachTheTopmostElementOrItsHandlingAncestor) {
  std::vector<std::string> log;
  RectTransform* back = Element("Back", nullptr);
  back->sizeDelta = {400, 400};
  back->gameObject()->AddComponent<Image>();
  back->gameObject()->AddComponent<Clicks>()->log = &log;
  RectTransform* button = Element("Button", nullptr);  // drawn later, over the middle of Back
  button->sizeDelta = {100, 40};
  auto* b = button->gameObject()->AddComponent<Button>();
  int pressed = 0;
  b->onClick.AddListener([&] { ++pressed; });
  RectTransform* label = Element("Label", button->gameObject());
  label->gameObject()->AddComponent<Text>()->text = "OK";

  EventSystem events;
  EXPECT_EQ(EventSystem::RaycastUI({640, 360}), label->gameObject());
  events.PointerDown({640, 360});
  EXPECT_TRUE(b->isPressed());
  events.PointerUp({645, 362});
  EXPECT_EQ(pressed, 1) << "the label's click bubbles to the button";
  EXPECT_FALSE(b->isPressed());

  events.PointerDown({640, 360});
  // This point is above the button but still on Back. Press and release on different elements
  // click neither, so Back logs nothing here.
  events.PointerUp({640, 500});  // released off the button
  EXPECT_EQ(pressed, 1);

  events.PointerDown({500, 360});
  events.PointerMove({505, 360});  // under the drag threshold
  // 30 px from the press starts the drag, and the same move delivers its first step: begin and
  // drag 530 come from one call.
  events.PointerMove({530, 360});
  events.PointerMove({560, 360});
  events.PointerUp({560, 360});
  events.Click({500, 200});
  EXPECT_EQ(log, (std::vector<std::string>{"Back.begin", "Back.drag 530", "Back.drag 560", "Back.end", "Back.click"}))
      << "a drag is no click";
  events.Click({10, 10});  // nothing there
  EXPECT_EQ(log.size(), 5u);
}

}  // namespace

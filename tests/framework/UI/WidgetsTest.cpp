// The scale button's hold timing and scale, dragging by a grabbed point, and camera fitting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Camera.h"
#include "engine/core/Console.h"
#include "engine/core/GameObject.h"
#include "engine/core/Player.h"
#include "engine/core/Screen.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UILayout.h"
#include "framework/UI/CameraFit.h"
#include "framework/UI/UIDrag.h"
#include "framework/UI/UIScaleButton.h"
#include "tests/common/FrameStepper.h"

namespace {

using engine::Vector2;
using engine::Vector3;

// Compares with a tolerance, for values that went through float arithmetic or a projection; exact
// results are compared with == in the tests.
void ExpectNear(Vector3 a, Vector3 b, float eps = 1e-3f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

// Fixes the screen at 1280 x 720, which puts its centre at (640, 360), the point the drag tests
// count on, and collects console lines in console instead of printing them.
struct WidgetsTest : ::testing::Test {
  engine::Player player;
  std::vector<std::string> console;
  int listener = 0;
  void SetUp() override {
    engine::Screen::SetResolution(1280, 720);
    engine::Console::set_printing(false);
    listener = engine::Console::AddLogListener(
        [this](std::string_view text, std::string_view, engine::LogType) { console.emplace_back(text); });
  }
  // The listener holds this fixture's address, so it has to go before the fixture does. Printing
  // is a setting of the whole console and is turned back on for later tests.
  void TearDown() override {
    engine::Console::RemoveLogListener(listener);
    engine::Console::set_printing(true);
  }
};

TEST_F(WidgetsTest, ScaleButtonRepeatsWhileHeldOnFrameTime) {
  testing_support::FrameStepper frames(player, 0.125);  // exact in binary: no rounding at the thresholds
  engine::GameObject* go = engine::GameObject::Create("Btn");
  auto* rect = go->AddComponent<engine::RectTransform>();
  // An uneven scale shows that a press multiplies what it finds by 1.1: 2 becomes 2.2 and 1
  // becomes 1.1.
  rect->set_localScale({2, 2, 1});
  auto* btn = go->AddComponent<UIScaleButton>();
  std::vector<int> raisedAt;
  int frame = 0;
  // Holds frame by reference, so each raise records the loop's value at that moment.
  btn->onPressed.AddListener([&] { raisedAt.push_back(frame); });
  int clicks = 0;
  btn->onClick.AddListener([&] { ++clicks; });
  frames.Step();  // started

  engine::PointerEventData e;
  btn->OnPointerDown(e);
  ExpectNear(rect->localScale(), {2.2f, 2.2f, 1.1f});
  // Counts in the outer variable that the listener reads. Frame 8 is exactly 8 * 0.125 = 1 s,
  // which is not yet past the limit; frame 9 at 1.125 s is.
  for (frame = 1; frame <= 14; ++frame) {
    frames.Step();
    if (frame == 9) {
      EXPECT_TRUE(btn->isLongClick) << "first frame past 1 s";
    }
  }
  // 1.125 s starts repeating; 1.25 s (0.25 > 0.2) raises; then every second frame from 0.
  EXPECT_EQ(raisedAt, (std::vector<int>{10, 12, 14}));
  rect->set_localScale({5, 5, 5});  // changed by other code while held
  // Were this taken as a new press, 5 would become 5.5 and the captured scale would be lost; the
  // release below would then not return to 2.
  btn->OnPointerDown(e);            // a second down changes nothing
  EXPECT_EQ(rect->localScale(), (Vector3{5, 5, 5}));
  btn->OnPointerUp(e);
  EXPECT_EQ(rect->localScale(), (Vector3{2, 2, 1})) << "back to the scale captured at the first press";
  EXPECT_FALSE(btn->isDown);
  EXPECT_FALSE(btn->isLongClick);
  // 20 * 0.125 = 2.5 s, long enough for the hold to start and repeat again if the release had not
  // ended it.
  frames.Step(20);
  EXPECT_EQ(raisedAt.size(), 3u) << "releasing stops the repeats";
  // Press, hold and release raise no click by themselves.
  EXPECT_EQ(clicks, 0);

  btn->interactable = false;  // no scale, but the hold timer still runs
  btn->OnPointerDown(e);
  EXPECT_EQ(rect->localScale(), (Vector3{2, 2, 1}));
  frames.Step(2);
  // Two steps of 0.125 s, which also shows that the timer started again from 0 and did not go on
  // from the earlier hold.
  EXPECT_FLOAT_EQ(btn->downTime, 0.25f);
  btn->OnPointerUp(e);
  EXPECT_EQ(rect->localScale(), (Vector3{2, 2, 1}));
}

// Adds a camera at z = -10 and a draggable element at (1, 2, 0), with counters on the three drag
// callbacks. The base SetUp is called first, so the screen size is set before the camera is used;
// the base TearDown serves unchanged.
struct DragFixture : WidgetsTest {
  engine::Camera* cam = nullptr;
  engine::RectTransform* rect = nullptr;
  UIDrag* drag = nullptr;
  int begun = 0, moved = 0, ended = 0;
  void SetUp() override {
    WidgetsTest::SetUp();
    cam = engine::GameObject::Create("Cam")->AddComponent<engine::Camera>();
    cam->gameObject()->transform()->set_position({0, 0, -10});
    engine::GameObject* go = engine::GameObject::Create("Card");
    rect = go->AddComponent<engine::RectTransform>();
    rect->set_position({1, 2, 0});
    drag = go->AddComponent<UIDrag>();
    drag->dragBeginCallback = [this] { ++begun; };
    drag->dragMovedCallback = [this] { ++moved; };
    drag->dragEndedCallback = [this] { ++ended; };
  }
  // Sets both event cameras to the same one, so the result does not depend on which of them a
  // handler reads.
  engine::PointerEventData At(Vector2 screen) {
    engine::PointerEventData e;
    e.position = screen;
    e.enterEventCamera = e.pressEventCamera = cam;
    return e;
  }
  // Gives the pointer position over a world point; the depth in z is dropped.
  Vector2 ScreenOf(Vector3 world) const {
    const Vector3 s = cam->WorldToScreenPoint(world);
    return {s.x, s.y};
  }
};

TEST_F(DragFixture, TheGrabbedPointStaysUnderThePointer) {
  const Vector3 grabbed{1.5f, 2.75f, 0};  // away from the pivot
  auto e = At(ScreenOf(grabbed));
  drag->OnBeginDrag(e);
  // The offset is the element's position minus the grabbed point: 1 - 1.5 = -0.5 and 2 - 2.75 =
  // -0.75. The element itself does not jump when the drag begins.
  ExpectNear(drag->m_offset, {-0.5f, -0.75f, 0});
  ExpectNear(rect->position(), {1, 2, 0});
  for (Vector2 p : {Vector2{900, 500}, Vector2{100, 80}, Vector2{640, 360}}) {
    auto m = At(p);
    drag->OnDrag(m);
    // Taking the offset away from the position gives back the grabbed point, which must project to
    // where the pointer is.
    const Vector3 underPointer = cam->WorldToScreenPoint(rect->position() - drag->m_offset);
    EXPECT_NEAR(underPointer.x, p.x, 0.01);
    EXPECT_NEAR(underPointer.y, p.y, 0.01);
    EXPECT_NEAR(rect->position().z, 0, 1e-4) << "the element stays in its plane";
  }
  auto end = At({700, 300});
  drag->OnEndDrag(end);
  auto click = At({700, 300});
  drag->OnPointerClick(click);
  EXPECT_EQ(begun, 1);
  EXPECT_EQ(moved, 3);
  EXPECT_EQ(ended, 1);
  // The whole list is compared, so it also shows that the three OnDrag calls log nothing.
  EXPECT_EQ(console, (std::vector<std::string>{"IBeginDragHandler.OnBeginDrag", "IEndDragHandler.OnEndDrag",
                                               "IPointerClickHandler.OnPointerClick"}));
}

TEST_F(DragFixture, APointThatCannotBeProjectedKeepsOffsetAndPlace) {
  // A nonzero offset, so that keeping it can be told from setting it to zero.
  drag->m_offset = {0.25f, 0, 0};
  rect->set_eulerAngles({0, 90, 0});  // edge-on: the view ray through the centre runs inside its plane
  rect->set_position({0, 0, 0});
  auto e = At({640, 360});
  drag->OnBeginDrag(e);
  ExpectNear(drag->m_offset, {0.25f, 0, 0});
  ExpectNear(rect->position(), {0, 0, 0});
  EXPECT_EQ(begun, 1) << "the callback still runs";

  rect->set_eulerAngles({0, 0, 0});
  // The camera stays at z = -10 but now faces away, so the element's plane lies behind it. Taking
  // the origin as the hit would move the element to 0.25 through the offset.
  cam->gameObject()->transform()->set_eulerAngles({0, 180, 0});  // looking away from the element
  auto m = At({640, 360});
  drag->OnDrag(m);
  ExpectNear(rect->position(), {0, 0, 0});
  EXPECT_EQ(moved, 1);
}

TEST_F(WidgetsTest, DraggingThroughTheEventSystemMovesTheElementOnScreen) {
  engine::GameObject* go = engine::GameObject::Create("Card");
  auto* rect = go->AddComponent<engine::RectTransform>();  // 100 x 100 at the centre of the screen
  go->AddComponent<engine::Image>();
  go->AddComponent<UIDrag>();
  engine::EventSystem events;  // screen-overlay UI: no camera
  events.PointerDown({660, 380});
  events.PointerMove({700, 380});
  events.PointerMove({760, 300});
  events.PointerUp({760, 300});
  // The press at (660, 380) falls inside the card, which spans 590 to 690 and 310 to 410. The move
  // to (700, 380) starts the drag and its 40 pixels are not made up; from there to (760, 300) is
  // (60, -80).
  EXPECT_EQ(rect->anchoredPosition, (Vector2{60, -80})) << "the drag begins where the pointer passed the threshold";
  const auto layout = engine::LayoutUI(1280, 720);
  ASSERT_EQ(layout.size(), 1u);
  // The centre moves to (640 + 60, 360 - 80) = (700, 280), and half of the 100 x 100 size off that
  // gives (650, 230).
  EXPECT_EQ(layout[0].screen, (engine::Rect{650, 230, 100, 100}));
}

TEST_F(WidgetsTest, CameraFitGivesTheCameraTheWholeScreen) {
  engine::GameObject* go = engine::GameObject::Create("Cam");
  auto* cam = go->AddComponent<engine::Camera>();
  cam->rect = {0.25f, 0.1f, 0.5f, 0.5f};
  auto* fit = go->AddComponent<CameraFit>();
  // No frame has been stepped: adding the component is enough to fit the camera. The later call
  // shows that FitCamera does it again on demand.
  EXPECT_EQ(cam->rect, (engine::Rect{0, 0, 1, 1}));
  cam->rect = {0, 0, 0.5f, 1};
  fit->FitCamera();
  EXPECT_EQ(cam->rect, (engine::Rect{0, 0, 1, 1}));
  engine::GameObject::Create("NoCam")->AddComponent<CameraFit>()->FitCamera();  // nothing to fit
}

}  // namespace

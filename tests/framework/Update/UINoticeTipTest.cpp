/*
 * Checks the notice dialog from C++: binding a window, showing one, two or three buttons, and
 * turning a press into an answer. Showing a notice sets the shared LastClickIndex to -1; a press
 * runs the callback first, then stores the index and hides the window. That index counts the
 * buttons of the notice from 0 and differs from the button's place in the window when fewer than
 * three are shown. Routines that await the answer move on with the frame stepper. The rest covers
 * stale presses, notices shown from callbacks, throwing callbacks and a window that is gone.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/Player.h"
#include "framework/Common/Logger.h"
#include "framework/Update/UINoticeTip.h"
#include "tests/common/FrameStepper.h"
#include "tests/framework/Update/NoticeWindow.h"

namespace {

// Runs the routines a test starts.
class RoutineHost : public engine::Behaviour {};

// The reference is kept in the suspended routine, so the caller's flag has to outlive the wait.
engine::Routine AwaitAnswer(UINoticeTip* tip, bool& ended) {
  co_await tip->WaitForResponse();
  ended = true;
}

class NoticeTipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Clears errors left by earlier tests before the window is bound, so that the counts in the
    // tests start from 0 and include what binding reports.
    Logger::ResetReportState();
    prefab = DemoWindowPrefab();
    ASSERT_NE(prefab, nullptr);
    window = engine::Object::Instantiate(*prefab);
    ASSERT_NE(window, nullptr);
    tip = UINoticeTip::Instance();
    tip->set_UIObject(window);
    host = engine::GameObject::Create("Host")->AddComponent<RoutineHost>();
  }
  void TearDown() override {
    if (UINoticeTip* live = engine::Handle<UINoticeTip>(tip).get()) live->DestroySelf();
    // DestroySelf is carried out on this step; without it the notice could still be there for the
    // next test.
    step.Step();
  }

  // Here and in the helpers below, i is the place in the window: 0, 1 and 2 for the buttons one,
  // two and three. Null comes back for an element that was not bound.
  engine::Button* Button(int i) const {
    return (i == 0 ? tip->buttonOne : i == 1 ? tip->buttonTwo : tip->buttonThree).get();
  }
  engine::GameObject* Container(int i) const {
    return (i == 0 ? tip->buttonOneGo : i == 1 ? tip->buttonTwoGo : tip->buttonThreeGo).get();
  }
  std::string Label(int i) const {
    return (i == 0 ? tip->buttonOneText : i == 1 ? tip->buttonTwoText : tip->buttonThreeText)->text;
  }
  // Reads each container's own flag, so the result does not depend on whether the window is
  // hidden.
  std::vector<bool> Shown() const {
    return {Container(0)->activeSelf(), Container(1)->activeSelf(), Container(2)->activeSelf()};
  }

  // Declared ahead of step, which is built from it; members are initialised in this order.
  engine::Player player;
  testing_support::FrameStepper step{player};
  std::shared_ptr<engine::Prefab> prefab;
  engine::GameObject* window = nullptr;
  UINoticeTip* tip = nullptr;
  RoutineHost* host = nullptr;
};

TEST_F(NoticeTipTest, BindingFindsEveryElementAndHidesTheWindow) {
  // The message after << is evaluated just when the check fails, so index 0 is not read from an
  // empty list.
  EXPECT_EQ(Logger::pendingErrorCount(), 0u) << Logger::PendingErrors()[0];
  EXPECT_EQ(tip->UIObject(), window);
  EXPECT_FALSE(window->activeSelf());
  EXPECT_FALSE(tip->IsShowing());
  for (int i = 0; i < 3; ++i) {
    ASSERT_NE(Button(i), nullptr);
    ASSERT_NE(Container(i), nullptr);
    EXPECT_EQ(Button(i)->gameObject()->parent(), Container(i));
  }
  // The notice lives on an object of its own under "Boot", apart from the window it controls.
  EXPECT_EQ(tip->gameObject()->name(), "UINoticeTip");
  EXPECT_EQ(tip->gameObject()->parent()->name(), "Boot");

  // A window without the template's elements binds, and says what it lacks.
  engine::GameObject* bare = engine::GameObject::Create("Bare");
  tip->set_UIObject(bare);
  // All the elements that are lacking are reported in a single entry, not one entry apiece.
  ASSERT_EQ(Logger::pendingErrorCount(), 1u);
  EXPECT_NE(Logger::PendingErrors()[0].find("ContentRoot/ButtonThree/Button/text"), std::string::npos);
  tip->ShowOneButtonTip("t", "c", "b");  // nothing to fill, nothing breaks
  EXPECT_TRUE(bare->activeSelf());
  EXPECT_TRUE(tip->IsShowing());
}

TEST_F(NoticeTipTest, EachKindShowsItsButtonsAndAnswersTheirIndices) {
  struct Case {
    const char* kind;
    std::vector<bool> shown;
    std::vector<int> buttons;  // the buttons in index order
  };
  // A single button takes the middle place and two take the outer ones. In "two", the answer 1
  // therefore belongs to place 2.
  const Case cases[] = {
      {"one", {false, true, false}, {1}},
      {"two", {true, false, true}, {0, 2}},
      {"three", {true, true, true}, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // Presses each button of the kind once, on a freshly shown notice, because an answer closes
    // the notice: 1 + 2 + 3 = 6 notices in all.
    for (int index = 0; index < static_cast<int>(c.buttons.size()); ++index) {
      std::vector<int> calls(3, 0);
      // Makes a callback that counts for one index. The index is copied into it, since the
      // parameter is gone by the time the button is pressed.
      auto count = [&calls](int i) { return [&calls, i] { ++calls[i]; }; };
      if (c.buttons.size() == 1) {
        tip->ShowOneButtonTip("T", "C", "L0", count(0));
      } else if (c.buttons.size() == 2) {
        tip->ShowTwoButtonTip("T", "C", "L0", "L1", count(0), count(1));
      } else {
        tip->ShowThreeButtonTip("T", "C", "L0", "L1", "L2", count(0), count(1), count(2));
      }
      EXPECT_TRUE(window->activeSelf());
      EXPECT_TRUE(tip->IsShowing());
      EXPECT_EQ(UINoticeTip::LastClickIndex(), -1);
      EXPECT_FALSE(tip->isDone());
      EXPECT_EQ(Shown(), c.shown);
      EXPECT_EQ(tip->titleText->text, "T");
      EXPECT_EQ(tip->noticeText->text, "C");
      // Labels go by answer index: with two buttons, "L1" has to stand on place 2.
      for (int i = 0; i < static_cast<int>(c.buttons.size()); ++i)
        EXPECT_EQ(Label(c.buttons[i]), "L" + std::to_string(i));

      EXPECT_TRUE(Button(c.buttons[index])->Press());
      EXPECT_EQ(UINoticeTip::LastClickIndex(), index);
      std::vector<int> expected(3, 0);
      expected[index] = 1;
      // The whole list is compared, so a press that also ran another button's callback would fail
      // here.
      EXPECT_EQ(calls, expected);
      EXPECT_FALSE(window->activeSelf());
      EXPECT_FALSE(tip->IsShowing());
      EXPECT_TRUE(tip->isDone());
      // The containers are switched off one by one as well, so the next notice does not inherit
      // buttons from this one.
      EXPECT_EQ(Shown(), std::vector<bool>(3, false));
    }
  }
  // Progress stays at 0 even after an answer; isDone is what tells that the notice is finished.
  EXPECT_EQ(tip->progress(), 0.0f);
}

TEST_F(NoticeTipTest, StalePressesAnswerNothing) {
  int first = 0, second = 0;
  // Before any notice the window is hidden: a press does not get through.
  EXPECT_FALSE(Button(1)->Press());

  tip->ShowThreeButtonTip(
      "T", "C", "a", "b", "c", [&] { ++first; }, [&] { ++first; }, [&] { ++first; });
  // A new notice replaces the open one: the old notice's buttons lose their listeners.
  tip->ShowOneButtonTip("T2", "C2", "ok", [&] { ++second; });
  // Invoking the event directly goes around the check that Press makes, so this shows that the
  // listeners are gone and not merely that the buttons are hidden.
  Button(0)->onClick.Invoke();
  Button(2)->onClick.Invoke();
  EXPECT_FALSE(Button(0)->Press());
  EXPECT_EQ(first, 0);
  EXPECT_EQ(UINoticeTip::LastClickIndex(), -1);

  EXPECT_TRUE(Button(1)->Press());
  EXPECT_EQ(second, 1);
  // After the answer the pressed button is stale too, even if its press reaches it.
  tip->ShowTwoButtonTip("T3", "C3", "x", "y");
  // The middle button has no part in a notice with two buttons. A listener left on it from the
  // last notice would raise second to 2 and store an answer.
  Button(1)->onClick.Invoke();
  EXPECT_EQ(second, 1);
  EXPECT_EQ(UINoticeTip::LastClickIndex(), -1);
}

TEST_F(NoticeTipTest, ACallbackThatShowsANewNoticeLeavesItOpen) {
  // Starts at -2, which is not an index a notice gives, so the -1 expected below shows that the
  // callback ran.
  int answered = -2;
  tip->ShowOneButtonTip("First", "C", "next", [&] {
    tip->ShowTwoButtonTip("Second", "C2", "no", "yes", {}, [&] { answered = UINoticeTip::LastClickIndex(); });
  });
  bool ended = false;
  // The wait begins during the first notice and has to last until the second is answered.
  host->StartCoroutine(AwaitAnswer(tip, ended));

  // The callback shows the second notice in the middle of this press. The rest of the press must
  // then neither store 0 nor hide the window, or the new notice would close unanswered.
  EXPECT_TRUE(Button(1)->Press());
  step.Step(2);
  EXPECT_FALSE(ended);
  EXPECT_TRUE(window->activeSelf());
  EXPECT_TRUE(tip->IsShowing());
  EXPECT_EQ(tip->titleText->text, "Second");
  EXPECT_EQ(Shown(), (std::vector<bool>{true, false, true}));
  EXPECT_EQ(UINoticeTip::LastClickIndex(), -1);

  EXPECT_TRUE(Button(2)->Press());
  EXPECT_EQ(answered, -1);  // the callback runs before the notice is answered
  EXPECT_EQ(UINoticeTip::LastClickIndex(), 1);
  step.Step();
  EXPECT_TRUE(ended);
}

TEST_F(NoticeTipTest, HideTipDuringAWaitKeepsTheWaitGoing) {
  bool ended = false;
  tip->ShowOneButtonTip("T", "C", "ok");
  host->StartCoroutine(AwaitAnswer(tip, ended));
  step.Step();
  // Hiding is not an answer: IsShowing stays true, and a routine that waits goes on waiting.
  tip->HideTip();
  step.Step(5);
  EXPECT_FALSE(window->activeSelf());
  EXPECT_TRUE(tip->IsShowing());
  EXPECT_FALSE(ended);
  EXPECT_FALSE(Button(1)->Press());  // a hidden window takes no press

  tip->ShowOneButtonTip("T", "again", "ok");
  // The wait is not tied to the notice it began with; the answer to the one shown later ends it.
  EXPECT_TRUE(Button(1)->Press());
  step.Step();
  EXPECT_TRUE(ended);
}

TEST_F(NoticeTipTest, RoutinesAwaitTheResponseOrTheNoticeItself) {
  std::vector<int> seen;
  tip->ShowTwoButtonTip("T", "C", "a", "b");
  // The lambda captures nothing and gets its data as parameters. They are stored in the routine,
  // while captures would be lost with the temporary lambda at the end of this statement, before
  // the routine resumes.
  host->StartCoroutine([](UINoticeTip* t, std::vector<int>& out) -> engine::Routine {
    co_await t->WaitForResponse();
    out.push_back(UINoticeTip::LastClickIndex());
    t->ShowOneButtonTip("T", "C", "ok");
    co_await engine::Handle<UINoticeTip>(t);  // polled through isDone
    out.push_back(UINoticeTip::LastClickIndex());
  }(tip, seen));
  step.Step(3);
  EXPECT_TRUE(seen.empty());
  Button(2)->Press();
  step.Step();
  // One step after the press the routine has noted 1 and shown its second notice, so the next wait
  // starts unanswered.
  EXPECT_EQ(seen, std::vector<int>{1});
  step.Step(2);
  Button(1)->Press();
  step.Step();
  EXPECT_EQ(seen, (std::vector<int>{1, 0}));
}

TEST_F(NoticeTipTest, AThrowingCallbackIsLoggedAndThePressStillAnswers) {
  tip->ShowOneButtonTip("T", "C", "ok", [] { throw std::runtime_error("boom"); });
  // The exception does not leave Press: it is logged as one error, and the notice is still
  // answered and closed.
  EXPECT_TRUE(Button(1)->Press());
  EXPECT_EQ(UINoticeTip::LastClickIndex(), 0);
  EXPECT_FALSE(window->activeSelf());
  ASSERT_EQ(Logger::pendingErrorCount(), 1u);
  EXPECT_NE(Logger::PendingErrors()[0].find("boom"), std::string::npos);
}

TEST_F(NoticeTipTest, WithoutAWindowNothingShowsAndTheLastAnswerStands) {
  tip->ShowOneButtonTip("T", "C", "ok");
  Button(1)->Press();
  ASSERT_EQ(UINoticeTip::LastClickIndex(), 0);

  engine::Handle<engine::GameObject> windowRef(window);
  tip->Dispose();
  // The window is destroyed on the step, not within Dispose, so the handle is checked after it.
  step.Step();
  EXPECT_EQ(windowRef.get(), nullptr);
  EXPECT_EQ(tip->UIObject(), nullptr);
  // Without a window the notice does not count as done, even though its last answer is still
  // stored.
  EXPECT_FALSE(tip->isDone());
  EXPECT_EQ(tip->progress(), 0.0f);

  tip->ShowTwoButtonTip("T", "C", "a", "b");
  EXPECT_FALSE(tip->IsShowing());
  // The refused call leaves the index alone; had the notice been shown, it would be -1.
  EXPECT_EQ(UINoticeTip::LastClickIndex(), 0);
  ASSERT_EQ(Logger::pendingErrorCount(), 1u);
  EXPECT_NE(Logger::PendingErrors()[0].find("You should set UIObject first!"), std::string::npos);

  // The caller's wait ends at once and it goes on as if answered.
  bool ended = false;
  host->StartCoroutine(AwaitAnswer(tip, ended));
  // No step is needed: the wait finds no open notice and finishes inside StartCoroutine.
  EXPECT_TRUE(ended);
}

TEST_F(NoticeTipTest, DestroySelfTakesTheWindowAlongAndTheNextInstanceIsUnbound) {
  // A handle reads as null once its object is destroyed, where the plain pointer would give no
  // sign of it.
  engine::Handle<engine::GameObject> windowRef(window);
  tip->ShowOneButtonTip("T", "C", "ok");
  tip->DestroySelf();
  step.Step();
  EXPECT_EQ(windowRef.get(), nullptr);
  UINoticeTip* fresh = UINoticeTip::Instance();
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->UIObject(), nullptr);
  EXPECT_FALSE(fresh->IsShowing());
  // TearDown destroys the notice that tip refers to. The old one is gone, so the new one takes its
  // place and does not stay on for the next test.
  tip = fresh;
}

}  // namespace

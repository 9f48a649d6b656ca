/*
 * Drives the notice dialog from Lua scripts while the C++ side presses the window's buttons. The
 * fixture instantiates the demo window and hands it over as a global; a script binds it to the
 * notice, shows a notice with Lua functions as callbacks, and Eval reads the outcome back as text.
 * Binding comes before showing, and a press before reading an answer. Routines and pending
 * destruction move on when the stepper steps. The tests cover arguments and errors, waiting
 * through the coroutine runner, failing callbacks, and callbacks whose environment has released
 * them.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "framework/Lua/Callback.h"
#include "framework/Update/UINoticeTip.h"
#include "luabind/Stack.h"
#include "tests/framework/Lua/LuaFixture.h"
#include "tests/framework/Update/NoticeWindow.h"

namespace {

// The tests share the script globals window, Tip, runner, log and mark, which SetUp creates.
class NoticeTipLua : public LuaFixture {
 protected:
  void SetUp() override {
    prefab = DemoWindowPrefab();
    // A fatal failure in SetUp keeps the test body from running, so the tests can use window
    // without checking it.
    ASSERT_NE(prefab, nullptr);
    window = engine::Object::Instantiate(*prefab);
    window->set_name("NoticeWindow");
    // The window is inactive, so Find cannot see it: hand it over as a global.
    luabind::Push(env->State(), window);
    lua_setglobal(env->State(), "window");
    // The function that mark returns notes LastClickIndex at the time it runs, which shows the
    // order of events: 'c:-1' means it ran before the answer was stored, 'notice:1' after it.
    Run(R"(
      Tip = host.UINoticeTip
      runner = host.XLuaHelper.AddMissingComponent(host.engine.GameObject('Runner'), host.CoroutineRunner)
      log = {}
      function mark(s) return function() log[#log + 1] = s .. ':' .. Tip.LastClickIndex end end
    )");
  }
  void TearDown() override {
    // Looks for a live notice instead of asking for Instance, which would create one. The step
    // then carries out the destruction, so the next test does not meet this notice.
    if (UINoticeTip* tip = engine::Object::FindObjectOfType<UINoticeTip>()) tip->DestroySelf();
    stepper.Step();
  }
  // The number is the button's place in the window, not the answer. In a notice with two buttons,
  // places 0 and 2 are in use, so Press(2) answers 1.
  bool Press(int button) {
    return window->FindChild(UINoticeTip::BUTTON_PATHS[static_cast<std::size_t>(button)])
        ->GetComponent<engine::Button>()
        ->Press();
  }

  std::shared_ptr<engine::Prefab> prefab;
  engine::GameObject* window = nullptr;
};

TEST_F(NoticeTipLua, ScriptsBindShowAndReadTheNotice) {
  Run(R"(
    tip = Tip.Instance
    unbound = tostring(tip.isDone) .. ' ' .. tostring(tip.UIObject)
    tip.UIObject = window
    tip:ShowThreeButtonTip('T', 'C', 'a', 'b', 'c', mark('a'), nil, mark('c'))
    open = table.concat({tostring(tip.IsShowing), tostring(tip.isDone), tip.progress, Tip.LastClickIndex,
                         tip.UIObject.name}, ' ')
  )");
  EXPECT_EQ(Eval("unbound"), "false nil");
  // Progress reaches Lua as a float and prints as 0.0, while the index is an integer and prints as
  // -1.
  EXPECT_EQ(Eval("open"), "true false 0.0 -1 NoticeWindow");
  EXPECT_EQ(UINoticeTip::Instance()->titleText->text, "T");
  EXPECT_EQ(UINoticeTip::Instance()->buttonThreeText->text, "c");

  EXPECT_TRUE(Press(2));
  // The callback ran while the index was still -1: the answer is stored after it returns.
  EXPECT_EQ(Eval("table.concat(log, ' ')"), "c:-1");
  EXPECT_EQ(Eval("Tip.LastClickIndex .. ' ' .. tostring(tip.IsShowing) .. ' ' .. tostring(tip.isDone)"),
            "2 false true");

  // A button without a callback answers as well; HideTip hides without answering.
  Run("tip:ShowThreeButtonTip('T', 'C', 'a', 'b', 'c')");
  EXPECT_TRUE(Press(1));
  EXPECT_EQ(Eval("Tip.LastClickIndex"), "1");
  Run("tip:ShowOneButtonTip('T', 'C', 'ok') tip:HideTip()");
  // HideTip closes the window but leaves the notice unanswered, so it still counts as showing, and
  // the index stays at the -1 that showing it had set.
  EXPECT_EQ(Eval("tostring(tip.IsShowing) .. ' ' .. Tip.LastClickIndex"), "true -1");
  EXPECT_FALSE(window->activeSelf());

  // Host callbacks without arguments serve as well; others are refused.
  int hostCalls = 0;
  luabind::PushShared(env->State(), Callback<>([&hostCalls] { ++hostCalls; }).delegate());
  lua_setglobal(env->State(), "hostCallback");
  luabind::PushShared(env->State(), Callback<int>([](int) {}).delegate());
  lua_setglobal(env->State(), "takesInt");
  Run("tip:ShowOneButtonTip('T', 'C', 'ok', hostCallback)");
  EXPECT_TRUE(Press(1));
  EXPECT_EQ(hostCalls, 1);
  // A delegate that takes an argument is refused when the notice is shown, before a press could
  // call it. The two calls below are refused for a number in place of a function and for nil as
  // the text.
  EXPECT_NE(ErrorOf("tip:ShowOneButtonTip('T', 'C', 'ok', takesInt)").find("Parameter count mismatch."),
            std::string::npos);
  EXPECT_NE(ErrorOf("tip:ShowOneButtonTip('T', 'C', 'ok', 42)"), "");
  EXPECT_NE(ErrorOf("tip:ShowOneButtonTip('T', nil, 'ok')").find("string expected"), std::string::npos);

  // Dispose takes the window; DestroySelf ends the notice and the next Instance is a new one.
  Run("tip:Dispose()");
  // Disposing takes effect for the window on the next step, so the property is read after it.
  stepper.Step();
  EXPECT_EQ(Eval("tostring(tip.UIObject)"), "nil");
  Run("tip:DestroySelf()");
  stepper.Step();
  EXPECT_EQ(Eval("tostring(Tip.Instance ~= nil and Tip.Instance.IsShowing)"), "false");
}

TEST_F(NoticeTipLua, ScriptsAwaitTheAnswerThroughTheRunner) {
  // Three ways to wait for one answer: on the notice itself, on WaitForResponse, and in a
  // coroutine that polls isDone. The coroutine is started last because its second notice sets the
  // index back to -1; the first two marks have to read 1 before that.
  Run(R"(
    tip = Tip.Instance
    tip.UIObject = window
    tip:ShowTwoButtonTip('T', 'C', 'no', 'yes')
    runner:YieldAndCallback(tip, mark('notice'))
    runner:YieldAndCallback(tip:WaitForResponse(), mark('wait'))
    -- A Lua coroutine that asks twice, waiting for each answer.
    answers = {}
    runner:YieldAndCallback(coroutine.create(function()
      while not tip.isDone do coroutine.yield() end
      answers[#answers + 1] = Tip.LastClickIndex
      tip:ShowOneButtonTip('T', 'again', 'ok')
      while not tip.isDone do coroutine.yield() end
      answers[#answers + 1] = Tip.LastClickIndex
    end), mark('coroutine'))
  )");
  stepper.Step(3);
  EXPECT_EQ(Eval("#log"), "0");
  EXPECT_TRUE(Press(2));
  stepper.Step(2);
  // The coroutine has no mark yet, as it is waiting for the answer to its second notice.
  EXPECT_EQ(Eval("table.concat(log, ' ')"), "notice:1 wait:1");
  EXPECT_EQ(Eval("table.concat(answers, ' ')"), "1");
  // A notice with one button uses the middle place, whose answer is 0.
  EXPECT_TRUE(Press(1));
  stepper.Step(2);
  EXPECT_EQ(Eval("table.concat(log, ' ')"), "notice:1 wait:1 coroutine:0");
  EXPECT_EQ(Eval("table.concat(answers, ' ')"), "1 0");
}

TEST_F(NoticeTipLua, AFailingScriptCallbackIsLoggedAndThePressStillAnswers) {
  std::vector<std::string> errors;
  luabind::SetErrorSink([&errors](const std::string& e) { errors.push_back(e); });
  Run(R"(
    tip = Tip.Instance
    tip.UIObject = window
    tip:ShowOneButtonTip('T', 'C', 'ok', function() error('callback broke') end)
  )");
  EXPECT_TRUE(Press(1));
  // The sink writes to the local list, so it is removed before that list goes out of scope.
  luabind::SetErrorSink(nullptr);
  EXPECT_EQ(Eval("Tip.LastClickIndex"), "0");
  EXPECT_FALSE(window->activeSelf());
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("callback broke"), std::string::npos);
}

// The script functions a notice and its window's buttons hold go with their environment: once the
// framework releases its references nothing holds the environment open, and a press afterwards still
// answers the notice without calling into it.
TEST_F(NoticeTipLua, ScriptCallbacksGoWithTheirEnvironment) {
  // Puts a script listener of its own on the third button beside the notice's callback, so the
  // press below would reach two script functions.
  Run(R"(
    tip = Tip.Instance
    tip.UIObject = window
    tip:ShowTwoButtonTip('T', 'C', 'no', 'yes', mark('no'), mark('yes'))
    window:FindChild('ContentRoot/ButtonThree/Button'):GetComponent('Button').onClick:AddListener(mark('own'))
  )");
  EXPECT_GT(env->LiveReferences(), 0u);
  LuaScriptRef::ReleaseAll(env->State());
  EXPECT_EQ(env->LiveReferences(), 0u);
  EXPECT_TRUE(Press(2));
  // The log is empty, so neither 'yes' nor 'own' ran, yet the notice took its answer 1.
  EXPECT_EQ(Eval("#log .. ' ' .. Tip.LastClickIndex"), "0 1");
}

}  // namespace

// Script access to the notice dialog: host.UINoticeTip.Instance, the three Show calls (each callback a
// Lua function, a host callback without arguments, or nil), HideTip, Dispose, DestroySelf, Startup,
// the static LastClickIndex, IsShowing, isDone, progress and the window UIObject (read and write).
// WaitForResponse starts the wait on the notice and answers an engine.Coroutine; scripts wait on it,
// or on the notice itself (its isDone), through CoroutineRunner.YieldAndCallback.
#include "framework/Update/UpdateLua.h"

#include <memory>
#include <string_view>
#include <utility>

#include "engine/core/Routine.h"
#include "framework/Lua/Callback.h"
#include "framework/Lua/LuaScriptFunction.h"
#include "framework/Update/AssetbundleUpdater.h"
#include "framework/Update/UINoticeTip.h"
#include "luabind/Luabind.h"

namespace {

// A notice button's callback: nil (none), a Lua function, or a host callback that takes no arguments.
struct ButtonCallback {
  UINoticeTip::Action action;
};

}  // namespace

template <>
struct luabind::Convert<ButtonCallback> {
  static constexpr const char* script = "function() | Delegate?";
  static ButtonCallback Get(lua_State* L, int idx) {
    if (lua_isnoneornil(L, idx) || lua_isfunction(L, idx)) return {LuaScriptFunction::Action(L, idx)};
    std::shared_ptr<Delegate> d = CheckShared<Delegate>(L, idx);
    d->CheckArguments({});
    return {[d = std::shared_ptr<const Delegate>(std::move(d))] {
      if (d->Alive()) d->Invoke({});
    }};
  }
};

namespace {

using Text = std::string_view;
void ShowOne(UINoticeTip& tip, Text title, Text content, Text button, ButtonCallback callback) {
  tip.ShowOneButtonTip(title, content, button, std::move(callback.action));
}
void ShowTwo(UINoticeTip& tip, Text title, Text content, Text button1, Text button2, ButtonCallback callback1,
             ButtonCallback callback2) {
  tip.ShowTwoButtonTip(title, content, button1, button2, std::move(callback1.action), std::move(callback2.action));
}
void ShowThree(UINoticeTip& tip, Text title, Text content, Text button1, Text button2, Text button3,
               ButtonCallback callback1, ButtonCallback callback2, ButtonCallback callback3) {
  tip.ShowThreeButtonTip(title, content, button1, button2, button3, std::move(callback1.action),
                         std::move(callback2.action), std::move(callback3.action));
}

engine::Coroutine StartWait(UINoticeTip& tip) { return tip.StartCoroutine(tip.WaitForResponse()); }
void Startup(UINoticeTip& tip) { tip.Startup(); }
void DestroySelf(UINoticeTip& tip) { tip.DestroySelf(); }

// RealStartGame needs nothing of the updater, which is gone by the time the scripts call it.
void RealStartGame(AssetbundleUpdater&) { AssetbundleUpdater::RealStartGame(); }

}  // namespace

void RegisterUpdateLua(lua_State* L) {
  luabind::Class<UINoticeTip>(L, "UINoticeTip")
      .StaticProperty<&UINoticeTip::Instance>("Instance")
      .StaticProperty<&UINoticeTip::LastClickIndex>("LastClickIndex")
      .Method<&Startup>("Startup")
      .Method<&DestroySelf>("DestroySelf")
      .Method<&UINoticeTip::Dispose>("Dispose")
      .Method<&ShowOne>("ShowOneButtonTip")
      .Method<&ShowTwo>("ShowTwoButtonTip")
      .Method<&ShowThree>("ShowThreeButtonTip")
      .Method<&UINoticeTip::HideTip>("HideTip")
      .Method<&StartWait>("WaitForResponse")
      .Property<&UINoticeTip::IsShowing>("IsShowing")
      .Property<&UINoticeTip::isDone>("isDone")
      .Property<&UINoticeTip::progress>("progress")
      .Property<&UINoticeTip::UIObject, &UINoticeTip::set_UIObject>("UIObject");
  // Scripts find the updater on the launch screen (GetComponent("AssetbundleUpdater")).
  luabind::Class<AssetbundleUpdater>(L, "AssetbundleUpdater")
      .Method<&AssetbundleUpdater::TestHotfix>("TestHotfix")
      .Method<&AssetbundleUpdater::StartCheckUpdate>("StartCheckUpdate")
      .Method<&AssetbundleUpdater::StartTapLogin>("StartTapLogin")
      .Method<&RealStartGame>("RealStartGame")
      .Static<&AssetbundleUpdater::RealStartGame>("RealStartGame");
}

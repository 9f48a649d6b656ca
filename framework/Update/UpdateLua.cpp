// Script access to the notice dialog: host.UINoticeTip.Instance, the three Show calls (each callback a
// Lua function, a host callback without arguments, or nil), HideTip, Dispose, DestroySelf, Startup,
// the static LastClickIndex, IsShowing, isDone, progress and the window UIObject (read and write).
// WaitForResponse starts the wait on the notice and answers an engine.Coroutine; scripts wait on it,
// or on the notice itself (its isDone), through CoroutineRunner.YieldAndCallback.
#include "framework/Update/UpdateLua.h"

#include "engine/core/Routine.h"
#include "framework/Lua/Callback.h"
#include "framework/Lua/LuaScriptFunction.h"
#include "framework/Update/AssetbundleUpdater.h"
#include "framework/Update/UINoticeTip.h"
#include "luabind/Luabind.h"

namespace {

using luabind::CheckStringView;

// nil: no callback; a Lua function; or a host callback that takes no arguments.
UINoticeTip::Action ActionArg(lua_State* L, int idx) {
  if (lua_isnoneornil(L, idx) || lua_isfunction(L, idx)) return LuaScriptFunction::Action(L, idx);
  std::shared_ptr<Delegate> d = luabind::CheckShared<Delegate>(L, idx);
  d->CheckArguments({});
  return [d = std::shared_ptr<const Delegate>(std::move(d))] {
    if (d->Alive()) d->Invoke({});
  };
}

UINoticeTip& Tip(lua_State* L) { return luabind::Self<UINoticeTip>(L, 1); }

int ShowOne(lua_State* L) {
  Tip(L).ShowOneButtonTip(CheckStringView(L, 2), CheckStringView(L, 3), CheckStringView(L, 4), ActionArg(L, 5));
  return 0;
}
int ShowTwo(lua_State* L) {
  Tip(L).ShowTwoButtonTip(CheckStringView(L, 2), CheckStringView(L, 3), CheckStringView(L, 4), CheckStringView(L, 5),
                          ActionArg(L, 6), ActionArg(L, 7));
  return 0;
}
int ShowThree(lua_State* L) {
  Tip(L).ShowThreeButtonTip(CheckStringView(L, 2), CheckStringView(L, 3), CheckStringView(L, 4),
                            CheckStringView(L, 5), CheckStringView(L, 6), ActionArg(L, 7), ActionArg(L, 8),
                            ActionArg(L, 9));
  return 0;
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
      .Method("ShowOneButtonTip", ShowOne)
      .Method("ShowTwoButtonTip", ShowTwo)
      .Method("ShowThreeButtonTip", ShowThree)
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

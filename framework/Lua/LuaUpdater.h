// LuaUpdater: the per-frame pump of the Lua game. It reads the global functions "Update",
// "LateUpdate" and "FixedUpdate" once per binding (OnInit / Restart) and calls them from the frame
// steps: Update(deltaTime, unscaledDeltaTime), LateUpdate(), FixedUpdate(fixedDeltaTime). A script
// error is logged ("luaUpdate err : " + message + "\n" + stack trace, and likewise for the other two)
// and never stops the frame loop; the function is called again next frame. A missing global leaves its
// step doing nothing. OnDispose (also run when the behaviour is destroyed) drops the three references,
// which must happen before their environment closes. Main thread only.
#pragma once

#include "engine/core/Behaviour.h"
#include "luabind/Function.h"
#include "luabind/LuaEnv.h"

class LuaUpdater : public engine::Behaviour {
 public:
  void OnInit(luabind::LuaEnv* luaEnv) { Restart(luaEnv); }
  void Restart(luabind::LuaEnv* luaEnv);
  void OnDispose();

  bool HasUpdate() const { return static_cast<bool>(luaUpdate); }
  bool HasLateUpdate() const { return static_cast<bool>(luaLateUpdate); }
  bool HasFixedUpdate() const { return static_cast<bool>(luaFixedUpdate); }

 protected:
  void Update() override;
  void LateUpdate() override;
  void FixedUpdate() override;
  void OnDestroy() override { OnDispose(); }

 private:
  luabind::Function<void(float, float)> luaUpdate;
  luabind::Function<void()> luaLateUpdate;
  luabind::Function<void(float)> luaFixedUpdate;
};

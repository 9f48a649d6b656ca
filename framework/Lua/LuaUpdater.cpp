/*
 * Binds three global script functions to the frame steps. Restart fills the three references, the
 * step methods call through them, and OnDispose empties them, which turns each step into an early
 * return until the next Restart.
 */
#include "framework/Lua/LuaUpdater.h"

#include "engine/core/Time.h"
#include "framework/Common/Logger.h"

void LuaUpdater::Restart(luabind::LuaEnv* luaEnv) {
  // The old references go before the environment is checked, so a null or closed environment
  // leaves the pump unbound rather than still pointing into the previous one.
  OnDispose();
  if (!luaEnv || !luaEnv->State()) return;
  luaUpdate = luaEnv->GetGlobal<void(float, float)>("Update");
  luaLateUpdate = luaEnv->GetGlobal<void()>("LateUpdate");
  luaFixedUpdate = luaEnv->GetGlobal<void(float)>("FixedUpdate");
}

void LuaUpdater::OnDispose() {
  luaUpdate.Reset();
  luaLateUpdate.Reset();
  luaFixedUpdate.Reset();
}

void LuaUpdater::Update() {
  if (!luaUpdate) return;
  try {
    luaUpdate(static_cast<float>(engine::Time::deltaTime()), static_cast<float>(engine::Time::unscaledDeltaTime()));
  } catch (const luabind::LuaException& e) {
    Logger::LogError(std::string_view("luaUpdate err : " + e.Message() + "\n" + e.StackTrace()));
  }
}

void LuaUpdater::LateUpdate() {
  if (!luaLateUpdate) return;
  try {
    luaLateUpdate();
  } catch (const luabind::LuaException& e) {
    Logger::LogError(std::string_view("luaLateUpdate err : " + e.Message() + "\n" + e.StackTrace()));
  }
}

void LuaUpdater::FixedUpdate() {
  if (!luaFixedUpdate) return;
  try {
    luaFixedUpdate(static_cast<float>(engine::Time::fixedDeltaTime()));
  } catch (const luabind::LuaException& e) {
    Logger::LogError(std::string_view("luaFixedUpdate err : " + e.Message() + "\n" + e.StackTrace()));
  }
}

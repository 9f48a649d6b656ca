// Script access to the engine layer under host.engine:
//   engine.Object      name (read, write), GetInstanceID(); static Destroy(obj[, delay]),
//                      DestroyImmediate(obj), DontDestroyOnLoad(obj)
//   engine.GameObject  static Create([name]), Find(nameOrPath); activeSelf, activeInHierarchy, parent,
//                      childCount, path (read); SetActive(b), SetParent(p[, stays]), GetChild(i),
//                      FindChild(path), AddComponent(typeName), GetComponent(typeName)
//   engine.Component   gameObject (read);  engine.Behaviour  enabled (read, write)
//   engine.Application static Quit(); persistentDataPath, streamingAssetsPath, platform, isMobilePlatform,
//                      isEditor, internetReachability (static, read)
//   engine.Time        deltaTime, unscaledDeltaTime, time, unscaledTime, fixedDeltaTime, fixedTime,
//                      frameCount, realtimeSinceStartup (static, read); timeScale (static, read, write)
//   engine.RuntimePlatform, engine.NetworkReachability  enumerations
// Scene objects reach Lua through handles: a destroyed one raises "attempt to use a destroyed
// engine.GameObject". Component types registered by the framework (with Base<engine::Component>() or a
// subclass) come back from GetComponent / AddComponent as their own registered type.
// Register once per environment, on the main thread.
#pragma once

#include <lua.hpp>

namespace luabind {
void RegisterEngineTypes(lua_State* L);
}  // namespace luabind

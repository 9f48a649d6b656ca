// The binding layer in one include. Overview (each header holds its full contract):
//
//   LuaEnv env;                                   a state with the standard libraries and the table `host`
//   env.AddLoader([](std::string& name) -> std::optional<luabind::Bytes> {...});   script searcher
//   luabind::AddBuiltinModules(env);              require('pb'), require('rapidjson')
//   env.AddBuildin("name", opener);               any other native module
//   env.DoString(text, "chunk");                  throws LuaException{Message(), StackTrace()}
//   auto update = env.GetGlobal<void(float, float)>("Update");   typed callable; throws LuaException
//   env.Tick(); env.FullGc();                     per-frame housekeeping, full collection
//   env.LiveReferences(); env.Dispose();          host references still held; checked close
//
//   luabind::Class<T>(L, "Networks.HjTcpNetwork")  registration at host.Networks.HjTcpNetwork
//       .Base<B>().Constructor<int, int>()
//       .Method<&T::SetHostPort>("SetHostPort")                   obj:SetHostPort(...)
//       .Property<&T::size, &T::set_size>("size")                 obj.size
//       .Static<&T::GetBuffer>("GetBuffer")                       host.X.T.GetBuffer(...)
//       .StaticProperty<&T::Instance>("Instance")                 host.X.T.Instance
//       .Disposed([](const T& t) { return t.disposed; });
//   luabind::Enum(L, "Networks.SOCKSTAT", {{"CLOSED", 0}, ...});
//   luabind::RegisterEngineTypes(L);              host.engine.GameObject, Application, Time, ...
//   template <> struct luabind::Convert<V> {...};  a value type of a layer above as a parameter or
//                                                  result of the typed builders (see Stack.h)
//   Hand-written thunks: int F(lua_State* L) using Get<T>(L, i), Self<T>(L, 1), Push(L, v),
//   MakeCallback<R, A...>(L, i); they may raise Lua errors or throw std::exception.
//
//   host.hotfix(host.X.T, "Method", fn) in scripts; luabind::CallHotfix(TypeOf<T>(), "Method", *this)
//   at the top of a patchable C++ method (answers true when a fix ran instead).
//
//   luabind::SetErrorSink(fn);                    where failing host callbacks report (the Logger)
//
// All of it is main-thread only, except SetErrorSink / ReportError.
#pragma once

#include "luabind/BuiltinModules.h"
#include "luabind/ClassBuilder.h"
#include "luabind/EngineTypes.h"
#include "luabind/Function.h"
#include "luabind/HostObject.h"
#include "luabind/Hotfix.h"
#include "luabind/LuaEnv.h"
#include "luabind/LuaException.h"
#include "luabind/LuaRef.h"
#include "luabind/ScriptApi.h"
#include "luabind/Stack.h"
#include "luabind/Thunk.h"

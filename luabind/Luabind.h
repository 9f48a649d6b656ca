// The binding layer in one include: environments, conversions, host objects, class registration and
// the typed thunk layer. See each header for its contract.
#pragma once

#include "luabind/BuiltinModules.h"
#include "luabind/ClassBuilder.h"
#include "luabind/Function.h"
#include "luabind/HostObject.h"
#include "luabind/LuaEnv.h"
#include "luabind/LuaException.h"
#include "luabind/LuaRef.h"
#include "luabind/Stack.h"
#include "luabind/Thunk.h"

// The Lua release the binding layer was built against.
#pragma once

namespace luabind {
const char* LuaRelease();
}

/*
 * Checks and converts Lua arguments, wraps C++ callables as Lua functions, and carries errors and
 * printed text to the host. The Check functions raise through TypeError and ArgError, which do not
 * return. For protected calls, MessageHandler leaves a traceback in the registry, and PopCallError
 * collects it together with the message and clears it. Error text goes to a replaceable sink, or
 * to stderr when none is set.
 */
#include "luabind/Stack.h"

#include <cmath>
#include <cstdio>
#include <mutex>

#include "luabind/Guard.h"
#include "luabind/detail/Keys.h"

namespace luabind {

namespace {
std::mutex& SinkMutex() {
  static std::mutex m;
  return m;
}
// Read or assign only while holding SinkMutex.
std::function<void(const std::string&)>& Sink() {
  static std::function<void(const std::string&)> sink;
  return sink;
}

using HostFunction = std::function<int(lua_State*)>;

// Runs the destructor only; the memory belongs to Lua, which frees the userdata itself.
int HostFunctionGc(lua_State* L) {
  static_cast<HostFunction*>(lua_touserdata(L, 1))->~HostFunction();
  return 0;
}

// The closure holds the userdata as its first upvalue, so the callable cannot be collected while
// the function is reachable.
int HostFunctionCall(lua_State* L) {
  auto* f = static_cast<HostFunction*>(lua_touserdata(L, lua_upvalueindex(1)));
  return Guarded(L, "", [&] {
    detail::CallContext context(nullptr);
    return (*f)(L);
  });
}

// Only the address matters: it is the registry key of the metatable shared by all host functions
// in a state.
const char kHostFunctionMeta = 0;
}  // namespace

void ArgError(lua_State* L, int idx, const char* message) {
  detail::ArgContext& c = detail::argContext;
  // A nonzero arg means an element of a list is being read. With arg 2 and element 3 the error
  // names argument 2 and reads "element 3: number expected, got nil". arg is cleared first because
  // the raise never comes back here.
  if (c.arg) {
    idx = c.arg;
    c.arg = 0;  // the element's own position is no argument
    message = lua_pushfstring(L, "element %I: %s", static_cast<LUAI_UACINT>(c.element), message);
  }
  if (c.member) luaL_error(L, "bad value for property '%s' (%s)", c.member, message);
  luaL_argerror(L, idx, message);
  std::abort();  // not reached: luaL_argerror raises
}

void TypeError(lua_State* L, int idx, const char* expected) {
  const char* got;
  // A __name in the metatable gives a more telling name than plain "userdata". The string stays on
  // the stack so that got remains valid while the message is built.
  if (luaL_getmetafield(L, idx, "__name") == LUA_TSTRING) {
    got = lua_tostring(L, -1);
  } else if (lua_type(L, idx) == LUA_TLIGHTUSERDATA) {
    got = "light userdata";
  } else {
    got = luaL_typename(L, idx);
  }
  ArgError(L, idx, lua_pushfstring(L, "%s expected, got %s", expected, got));
}

void SetErrorSink(std::function<void(const std::string&)> sink) {
  std::lock_guard lock(SinkMutex());
  Sink() = std::move(sink);
}

namespace {
// No mutex guards this one, so setting it must not overlap with a Print on another thread.
std::function<void(std::string_view)>& PrintSink() {
  static std::function<void(std::string_view)> sink;
  return sink;
}
}  // namespace

void SetPrintSink(std::function<void(std::string_view line)> sink) { PrintSink() = std::move(sink); }

namespace detail {
int Print(lua_State* L) {
  const int n = lua_gettop(L);
  std::string line;
  for (int i = 1; i <= n; ++i) {
    std::size_t len = 0;
    // luaL_tolstring honours __tostring and pushes its result, which is popped once the bytes are
    // copied. The explicit length keeps embedded zeros.
    const char* s = luaL_tolstring(L, i, &len);
    if (i > 1) line += '\t';
    line.append(s, len);
    lua_pop(L, 1);
  }
  line += '\n';
  if (const auto& sink = PrintSink()) {
    sink(line);
  } else {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
  }
  return 0;
}
}  // namespace detail

void ReportError(const std::string& text) {
  std::function<void(const std::string&)> sink;
  {
    std::lock_guard lock(SinkMutex());
    // The sink is copied under the lock and called after it is released, so a sink may itself call
    // SetErrorSink or ReportError without deadlock.
    sink = Sink();
  }
  if (sink) {
    sink(text);
  } else {
    std::fprintf(stderr, "%s\n", text.c_str());
  }
}

lua_Integer detail::CheckNonInteger(lua_State* L, int idx) {
  // lua_tointegerx would also accept a string such as "3", so the type is tested first. A float
  // with an integral value passes, 3.0 giving 3, while 3.5 raises.
  if (lua_type(L, idx) != LUA_TNUMBER) TypeError(L, idx, "number");
  int ok = 0;
  lua_Integer v = lua_tointegerx(L, idx, &ok);
  if (!ok) ArgError(L, idx, "number has no integer representation");
  return v;
}

double CheckNumber(lua_State* L, int idx) {
  if (lua_type(L, idx) != LUA_TNUMBER) TypeError(L, idx, "number");
  return lua_tonumber(L, idx);
}

bool CheckBoolean(lua_State* L, int idx) {
  if (lua_type(L, idx) != LUA_TBOOLEAN) TypeError(L, idx, "boolean");
  return lua_toboolean(L, idx) != 0;
}

// The view points into memory owned by Lua and is good only while the string stays reachable. A
// number is accepted and turned into a string in place on the stack.
std::string_view CheckStringView(lua_State* L, int idx) {
  int t = lua_type(L, idx);
  if (t != LUA_TSTRING && t != LUA_TNUMBER) TypeError(L, idx, "string");
  std::size_t n = 0;
  const char* s = lua_tolstring(L, idx, &n);
  return {s, n};
}

// Unlike CheckStringView this refuses numbers, and it returns a copy that outlives the Lua string.
Bytes CheckBytes(lua_State* L, int idx) {
  if (lua_type(L, idx) != LUA_TSTRING) TypeError(L, idx, "string");
  std::size_t n = 0;
  const char* s = lua_tolstring(L, idx, &n);
  return Bytes(reinterpret_cast<const std::uint8_t*>(s), reinterpret_cast<const std::uint8_t*>(s) + n);
}

void PushBytes(lua_State* L, const std::uint8_t* data, std::size_t size) {
  lua_pushlstring(L, reinterpret_cast<const char*>(data), size);
}

void RangeError(lua_State* L, int idx) { ArgError(L, idx, "number out of range"); }

namespace detail {

void PushHostFunction(lua_State* L, std::function<int(lua_State*)> f) {
  void* ud = lua_newuserdatauv(L, sizeof(HostFunction), 0);
  // The object is constructed before the metatable is set, so __gc never meets raw memory.
  new (ud) HostFunction(std::move(f));
  // The metatable is made on first use in each state and then reused. The copy pushed below is
  // consumed by lua_rawsetp, leaving one for lua_setmetatable.
  if (lua_rawgetp(L, LUA_REGISTRYINDEX, &kHostFunctionMeta) != LUA_TTABLE) {
    lua_pop(L, 1);
    lua_createtable(L, 0, 1);
    lua_pushcfunction(L, HostFunctionGc);
    lua_setfield(L, -2, "__gc");
    lua_pushvalue(L, -1);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kHostFunctionMeta);
  }
  lua_setmetatable(L, -2);
  lua_pushcclosure(L, HostFunctionCall, 1);
}

int MessageHandler(lua_State* L) {
  const char* msg = lua_tostring(L, 1);
  if (!msg) {
    if (luaL_callmeta(L, 1, "__tostring") && lua_type(L, -1) == LUA_TSTRING) {
      msg = lua_tostring(L, -1);
    } else {
      msg = lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
    }
  }
  // Must happen in the handler, which runs before the failed call's stack is unwound. Level 1
  // leaves the handler itself out of the trace.
  luaL_traceback(L, L, nullptr, 1);
  lua_rawsetp(L, LUA_REGISTRYINDEX, &kTraceback);
  lua_pushstring(L, msg);
  return 1;
}

// Expects the error value on top of the stack and removes it. The text is copied before the pop,
// as Lua may free the string afterwards.
LuaException PopCallError(lua_State* L) {
  const char* msg = lua_tostring(L, -1);
  std::string message = msg ? msg : "(error object is not a string)";
  lua_pop(L, 1);
  std::string traceback;
  if (lua_rawgetp(L, LUA_REGISTRYINDEX, &kTraceback) == LUA_TSTRING) traceback = lua_tostring(L, -1);
  lua_pop(L, 1);
  // Clearing the slot keeps a later error that never reached the handler from picking up this
  // traceback.
  lua_pushnil(L);
  lua_rawsetp(L, LUA_REGISTRYINDEX, &kTraceback);
  return LuaException(message, std::move(traceback));
}

void ReportCallError(lua_State* L) {
  LuaException e = PopCallError(L);
  ReportError(e.Message() + "\n" + e.StackTrace());
}

bool CallScope::Call(int nargs, int nresults) {
  // The message handler must sit at index top_ + 1, below the function and its arguments. On
  // failure lua_pcall leaves just the error value in their place, and PopCallError takes that off.
  if (lua_pcall(L, nargs, nresults, top_ + 1) == LUA_OK) return true;
  LuaException e = PopCallError(L);
  message_ = e.Message();
  traceback_ = e.StackTrace();
  return false;
}

}  // namespace detail
}  // namespace luabind

// Conversions between Lua values and C++ values, used by bound functions (thunks) and by calls into Lua.
//
// Reading an argument (Get<T>, and the Check* helpers) raises a Lua error worded like Lua's own when the
// value does not fit: "bad argument #2 to 'SetHostPort' (number expected, got string)". Call them only
// from inside a bound function. Accepted values:
//   integers   a Lua integer, or a float with an integral value ("number has no integer
//              representation" otherwise; "number out of range" when it does not fit the C++ type)
//   floats     any number;  booleans  a boolean;  enums  an integer
//   strings    a string (or a number, converted as Lua does);  Bytes  a string (copied)
//   host objects (T&, T*, std::shared_ptr<T>): see HostObject.h; nil is null for pointers
//   std::function<R(A...)>  a Lua function (nil is an empty function); see MakeCallback
//   std::optional<T>  nil or a T;  LuaRef  any value;  std::vector<T> (not Bytes)  an array table
//   a type with a Convert<T> specialization: as that says (see Convert below)
// Pushing (Push) never raises a script error. std::shared_ptr<T> is pushed co-owned; scene objects
// (engine::Object and derived, as T*, T& or engine::Handle<T>) through a handle; std::weak_ptr<T>
// and T* / T& of another type with weak_from_this() watched (host-owned); any other T* / T& borrowed; a class
// std::function<R(A...)> becomes a Lua function; std::vector<T> (not Bytes) an array table. (A class value is not
// pushed: wrap it in a shared_ptr.)
//
// Calls from the host into Lua (CallScope, MakeCallback, Function<Sig>) run under lua_pcall with a
// traceback handler. Main thread only.
#pragma once

#include <lua.hpp>

#include <climits>
#include <concepts>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/Handle.h"
#include "engine/core/Object.h"
#include "luabind/HostObject.h"
#include "luabind/LuaException.h"
#include "luabind/LuaRef.h"

namespace luabind {

using Bytes = std::vector<std::uint8_t>;

// Error sink for script errors the host does not see otherwise (failing callbacks). The framework sets
// it to its logger; the default writes to stderr. Any thread may report; set it once at start-up.
void SetErrorSink(std::function<void(const std::string&)> sink);
void ReportError(const std::string& text);
// Where the scripts' `print` writes its line (the arguments' tostring joined by tabs, with the line
// feed); the default writes it to stdout unchanged. Main thread, like the scripts.
void SetPrintSink(std::function<void(std::string_view line)> sink);

namespace detail {
lua_Integer CheckNonInteger(lua_State* L, int idx);
int Print(lua_State* L);  // the scripts' global print, through the print sink
}  // namespace detail
// An integer, or a float with an integral value.
inline lua_Integer CheckInteger(lua_State* L, int idx) {
  if (lua_isinteger(L, idx)) return lua_tointeger(L, idx);
  return detail::CheckNonInteger(L, idx);
}
double CheckNumber(lua_State* L, int idx);
bool CheckBoolean(lua_State* L, int idx);
std::string_view CheckStringView(lua_State* L, int idx);
Bytes CheckBytes(lua_State* L, int idx);
void PushBytes(lua_State* L, const std::uint8_t* data, std::size_t size);
[[noreturn]] void RangeError(lua_State* L, int idx);
// Argument errors worded like Lua's ("bad argument #2 to 'f' (number expected, got string)"); inside
// a property write they read "bad value for property 'x' (number expected, got string)".
[[noreturn]] void ArgError(lua_State* L, int idx, const char* message);
[[noreturn]] void TypeError(lua_State* L, int idx, const char* expected);

// Conversions of value types that a layer above adds for its own types. Specialize Convert<T> with
//   static T Get(lua_State* L, int idx);         reads an argument (raising like the Check helpers)
//   static void Push(lua_State* L, const T& v);  pushes one value (never raises)
// and, optionally,
//   using Held = H;                   the argument is held as H between conversion and the call, and Get
//                                     answers an H (a span parameter held as the vector it views)
//   static constexpr bool rest = true;  Get reads every argument from idx on (last parameter only); the
//                                     member then counts as converting its own arguments
// Either of Get and Push may be left out. A type with a Convert is a value, never a host class
// handled by reference. The specialization must be visible wherever the type crosses.
template <class T>
struct Convert {};

namespace detail {
template <class T>
concept HasGet = requires(lua_State* L) {
  Convert<T>::Get(L, 1);
};
template <class T>
concept HasPush = requires(lua_State* L, const T& v) {
  Convert<T>::Push(L, v);
};
template <class T>
concept HasHeld = requires {
  typename Convert<T>::Held;
};
template <class T>
concept IsRest = requires {
  requires Convert<T>::rest;
};

// What argument errors should name: the property being written (while its setter runs) and the table
// argument whose elements are being converted. Each bound function runs in a fresh context.
struct ArgContext {
  const char* member = nullptr;
  int arg = 0;
  lua_Integer element = 0;
};
inline thread_local ArgContext argContext;

class CallContext {
 public:
  explicit CallContext(const char* member) : saved_(argContext) { argContext = ArgContext{member, 0, 0}; }
  ~CallContext() { argContext = saved_; }
  CallContext(const CallContext&) = delete;
  CallContext& operator=(const CallContext&) = delete;

 private:
  ArgContext saved_;
};

class ElementScope {
 public:
  explicit ElementScope(int arg) : savedArg_(argContext.arg), savedElement_(argContext.element) {
    argContext.arg = arg;
  }
  ~ElementScope() {
    argContext.arg = savedArg_;
    argContext.element = savedElement_;
  }
  ElementScope(const ElementScope&) = delete;
  ElementScope& operator=(const ElementScope&) = delete;
  void At(lua_Integer element) { argContext.element = element; }

 private:
  int savedArg_;
  lua_Integer savedElement_;
};

// Pushes a Lua function that runs f; a std::exception thrown by f becomes a Lua error with its message.
void PushHostFunction(lua_State* L, std::function<int(lua_State*)> f);

template <class T>
struct IsStdFunction : std::false_type {};
template <class R, class... A>
struct IsStdFunction<std::function<R(A...)>> : std::true_type {};
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsShared : std::false_type {};
template <class T>
struct IsShared<std::shared_ptr<T>> : std::true_type {};
template <class T>
struct IsWeak : std::false_type {};
template <class T>
struct IsWeak<std::weak_ptr<T>> : std::true_type {};
template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};
template <class T>
struct IsHandle : std::false_type {};
template <class T>
struct IsHandle<engine::Handle<T>> : std::true_type {
  using type = T;
};

template <class T>
concept Watchable = requires(T* p) {
  p->weak_from_this();
};

// A host class handled by reference (registered type), as opposed to a value converted by Get/Push.
template <class D>
constexpr bool IsHostClass =
    std::is_class_v<D> && !std::is_same_v<D, std::string> && !std::is_same_v<D, std::string_view> &&
    !std::is_same_v<D, Bytes> && !std::is_same_v<D, LuaRef> && !IsStdFunction<D>::value && !IsOptional<D>::value &&
    !IsShared<D>::value && !IsWeak<D>::value && !IsHandle<D>::value && !IsVector<D>::value && !HasGet<D> && !HasPush<D>;

// The message handler of every call from the host into Lua: keeps the message and stores the
// traceback aside for PopCallError.
int MessageHandler(lua_State* L);
// After a lua_pcall made with MessageHandler that failed: the error (message and traceback); pops the
// error message.
LuaException PopCallError(lua_State* L);
// The same for a failed callback: the error goes to the error sink.
void ReportCallError(lua_State* L);

// One protected call into Lua. The constructor remembers the stack top and pushes the traceback
// handler; push the function and its arguments, then Call. The destructor restores the stack top.
class CallScope {
 public:
  explicit CallScope(lua_State* state) : L(state), top_(lua_gettop(state)) { lua_pushcfunction(state, MessageHandler); }
  ~CallScope() { lua_settop(L, top_); }
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;
  // True on success, with the results on top of the stack.
  bool Call(int nargs, int nresults);
  // The failure of the last Call as an exception (message and traceback).
  LuaException Error() const { return LuaException(message_, traceback_); }
  // Converts the value on top with Get<R> inside a protected call; false (and Error set) on failure.
  template <class R>
  bool Convert(R& out);

  lua_State* const L;

 private:
  int top_;
  std::string message_;
  std::string traceback_;
};
}  // namespace detail

template <class T>
T Get(lua_State* L, int idx);

namespace detail {
// Arguments whose push cannot throw a C++ exception (numbers, booleans, enums, text): a call from the
// host with only these leaves nothing to clean up when it is cut short, so it needs no saved stack top.
template <class A, class D = std::remove_cvref_t<A>>
constexpr bool IsPlainArg =
    std::is_arithmetic_v<D> || std::is_enum_v<D> || std::is_same_v<D, std::string> ||
    std::is_same_v<D, std::string_view> || std::is_same_v<D, const char*> || std::is_same_v<D, std::nullptr_t>;

// Converts the value on top with Get<R>, directly when it is a number, boolean or string of the
// wanted kind, else inside a protected call (so a conversion error stays a script error). On failure
// the error message is left on top and false answered.
template <class R>
bool ConvertTop(lua_State* L, R& out);
}  // namespace detail

template <class R, class... A>
std::function<R(A...)> MakeCallback(lua_State* L, int idx);

inline void Push(lua_State* L, bool v) { lua_pushboolean(L, v); }
inline void Push(lua_State* L, const char* s) {
  if (s) {
    lua_pushstring(L, s);
  } else {
    lua_pushnil(L);
  }
}
inline void Push(lua_State* L, std::string_view s) { lua_pushlstring(L, s.data(), s.size()); }
inline void Push(lua_State* L, const std::string& s) { lua_pushlstring(L, s.data(), s.size()); }
inline void Push(lua_State* L, const Bytes& b) { PushBytes(L, b.data(), b.size()); }
inline void Push(lua_State* L, std::nullptr_t) { lua_pushnil(L); }
inline void Push(lua_State* L, const LuaRef& r) {
  if (r.Valid()) {
    r.Push();
    if (r.State() != L) lua_xmove(r.State(), L, 1);
  } else {
    lua_pushnil(L);
  }
}
template <class T>
requires(std::is_arithmetic_v<T> || std::is_enum_v<T>) && (!std::is_same_v<T, bool>)void Push(lua_State* L, T v) {
  if constexpr (std::is_enum_v<T>) {
    lua_pushinteger(L, static_cast<lua_Integer>(v));
  } else if constexpr (std::is_integral_v<T>) {
    lua_pushinteger(L, static_cast<lua_Integer>(v));
  } else {
    lua_pushnumber(L, static_cast<lua_Number>(v));
  }
}
template <class T>
void Push(lua_State* L, const std::shared_ptr<T>& p) {
  PushShared(L, p);
}
template <class T>
void Push(lua_State* L, const std::weak_ptr<T>& p) {
  PushWeak(L, p);
}
template <class T>
requires(!std::is_same_v<T, std::uint8_t>) void Push(lua_State* L, const std::vector<T>& v);
// Before the overloads of wrappers (optional) that push their element with it.
template <class T>
requires detail::HasPush<T>
void Push(lua_State* L, const T& v) { Convert<T>::Push(L, v); }
template <class T>
void Push(lua_State* L, const std::optional<T>& v) {
  if (v) {
    Push(L, *v);
  } else {
    lua_pushnil(L);
  }
}
template <class T>
void Push(lua_State* L, const engine::Handle<T>& h) {
  PushHandle(L, h);
}
template <class T>
requires std::is_class_v<T>
void Push(lua_State* L, T* p) {
  if constexpr (std::is_base_of_v<engine::Object, T>) {
    // Scene objects: a handle, so a destroyed object reads as destroyed even while memory is held.
    return PushHandle(L, engine::Handle<std::remove_cv_t<T>>(const_cast<std::remove_cv_t<T>*>(p)));
  } else if constexpr (detail::Watchable<T>) {
    if (p) {
      auto w = p->weak_from_this();
      if (auto owner = w.lock()) {
        std::weak_ptr<T> wp = std::shared_ptr<T>(owner, p);
        return PushWeak(L, wp);
      }
    }
  }
  PushBorrowed(L, p);
}
template <class R, class... A>
void Push(lua_State* L, std::function<R(A...)> f);
// A list (other than Bytes) becomes a Lua array (1-based).
template <class T>
requires(!std::is_same_v<T, std::uint8_t>) void Push(lua_State* L, const std::vector<T>& v);
// Pushes a host class object by reference (watched or borrowed, as for T*).
template <class T>
void PushRef(lua_State* L, T& v) {
  Push(L, &v);
}

template <class T>
T Get(lua_State* L, int idx) {
  using D = T;
  if constexpr (detail::HasGet<D>) {
    static_assert(!detail::HasHeld<D>, "a held conversion is read only as a bound function's parameter");
    return Convert<D>::Get(L, idx);
  } else if constexpr (std::is_same_v<D, bool>) {
    return CheckBoolean(L, idx);
  } else if constexpr (std::is_enum_v<D>) {
    return static_cast<D>(CheckInteger(L, idx));
  } else if constexpr (std::is_integral_v<D>) {
    lua_Integer v = CheckInteger(L, idx);
    if constexpr (std::is_signed_v<D>) {
      if (v < static_cast<lua_Integer>(std::numeric_limits<D>::min()) ||
          v > static_cast<lua_Integer>(std::numeric_limits<D>::max()))
        RangeError(L, idx);
    } else if constexpr (sizeof(D) < sizeof(lua_Integer)) {
      if (v < 0 || v > static_cast<lua_Integer>(std::numeric_limits<D>::max())) RangeError(L, idx);
    } else {
      if (v < 0) RangeError(L, idx);
    }
    return static_cast<D>(v);
  } else if constexpr (std::is_floating_point_v<D>) {
    return static_cast<D>(CheckNumber(L, idx));
  } else if constexpr (std::is_same_v<D, std::string>) {
    return std::string(CheckStringView(L, idx));
  } else if constexpr (std::is_same_v<D, std::string_view>) {
    return CheckStringView(L, idx);
  } else if constexpr (std::is_same_v<D, const char*>) {
    return CheckStringView(L, idx).data();
  } else if constexpr (std::is_same_v<D, Bytes>) {
    return CheckBytes(L, idx);
  } else if constexpr (std::is_same_v<D, LuaRef>) {
    return LuaRef(L, idx);
  } else if constexpr (detail::IsOptional<D>::value) {
    if (lua_isnoneornil(L, idx)) return std::nullopt;
    return Get<typename D::value_type>(L, idx);
  } else if constexpr (detail::IsShared<D>::value) {
    return CheckShared<typename D::element_type>(L, idx);
  } else if constexpr (detail::IsWeak<D>::value) {
    return CheckShared<typename D::element_type>(L, idx);
  } else if constexpr (detail::IsVector<D>::value) {
    // A Lua array (1..#t) converted element by element.
    using E = typename D::value_type;
    if (lua_type(L, idx) != LUA_TTABLE) TypeError(L, idx, "table");
    idx = lua_absindex(L, idx);
    D out;
    lua_Integer n = static_cast<lua_Integer>(lua_rawlen(L, idx));
    out.reserve(static_cast<std::size_t>(n));
    detail::ElementScope scope(idx);
    for (lua_Integer i = 1; i <= n; ++i) {
      scope.At(i);
      lua_rawgeti(L, idx, i);
      if constexpr (detail::IsHostClass<E>) {
        out.push_back(Self<E>(L, -1));
      } else {
        out.push_back(Get<E>(L, -1));
      }
      lua_pop(L, 1);
    }
    return out;
  } else if constexpr (detail::IsHandle<D>::value) {
    return D(CheckPtr<typename detail::IsHandle<D>::type>(L, idx));
  } else if constexpr (detail::IsStdFunction<D>::value) {
    return [&]<class R, class... A>(std::function<R(A...)>*) {
      return MakeCallback<R, A...>(L, idx);
    }(static_cast<D*>(nullptr));
  } else if constexpr (std::is_pointer_v<D>) {
    return CheckPtr<std::remove_pointer_t<D>>(L, idx);
  } else {
    return Self<D>(L, idx);
  }
}

namespace detail {
template <class R>
bool ConvertTop(lua_State* L, R& out) {
  if constexpr (std::is_same_v<R, bool>) {
    if (lua_type(L, -1) == LUA_TBOOLEAN) {
      out = lua_toboolean(L, -1) != 0;
      return true;
    }
  } else if constexpr (std::is_floating_point_v<R>) {
    if (lua_type(L, -1) == LUA_TNUMBER) {
      out = static_cast<R>(lua_tonumber(L, -1));
      return true;
    }
  } else if constexpr (std::is_same_v<R, lua_Integer> || std::is_same_v<R, int>) {
    if (lua_isinteger(L, -1)) {
      lua_Integer v = lua_tointeger(L, -1);
      if (std::is_same_v<R, lua_Integer> || (v >= INT_MIN && v <= INT_MAX)) {
        out = static_cast<R>(v);
        return true;
      }
    }
  } else if constexpr (std::is_same_v<R, std::string>) {
    if (lua_type(L, -1) == LUA_TSTRING) {
      std::size_t n = 0;
      const char* s = lua_tolstring(L, -1, &n);
      out.assign(s, n);
      return true;
    }
  }
  lua_pushcfunction(L, MessageHandler);
  lua_pushcfunction(L, [](lua_State* S) -> int {
    *static_cast<R*>(lua_touserdata(S, 1)) = Get<R>(S, 2);
    return 0;
  });
  lua_pushlightuserdata(L, &out);
  lua_pushvalue(L, -4);
  if (lua_pcall(L, 2, 0, -4) == LUA_OK) {
    lua_pop(L, 1);
    return true;
  }
  lua_remove(L, -2);  // the handler: the error stays on top
  return false;
}

template <class R>
bool CallScope::Convert(R& out) {
  if (ConvertTop(L, out)) return true;
  LuaException e = PopCallError(L);
  message_ = e.Message();
  traceback_ = e.StackTrace();
  return false;
}

// Pushes a value; a host class object passed by reference is pushed as a pointer to it.
template <class A>
void PushValue(lua_State* L, A&& a) {
  if constexpr (IsHostClass<std::remove_cvref_t<A>>) {
    Push(L, &a);
  } else {
    Push(L, std::forward<A>(a));
  }
}
template <class... A>
void PushAll([[maybe_unused]] lua_State* L, A&&... a) {
  (PushValue(L, std::forward<A>(a)), ...);
}

// The call path of Function and MakeCallback for plain arguments: pushes the message handler, the
// function and the arguments and calls, with no stack bookkeeping. True on success, with nres results
// above the handler (the caller pops nres + 1); on failure the handler and the error are still there
// (PopCallError, then pop the handler).
template <class... A>
bool CallPlain(lua_State* L, const LuaRef& fn, int nres, A&&... a) {
  lua_pushcfunction(L, MessageHandler);
  fn.Push();
  (Push(L, std::forward<A>(a)), ...);
  constexpr int n = static_cast<int>(sizeof...(A));
  return lua_pcall(L, n, nres, -n - 2) == LUA_OK;
}
}  // namespace detail

template <class T>
requires(!std::is_same_v<T, std::uint8_t>) void Push(lua_State* L, const std::vector<T>& v) {
  lua_createtable(L, static_cast<int>(v.size()), 0);
  lua_Integer i = 0;
  for (const T& e : v) {
    if constexpr (std::is_same_v<T, bool>) {
      Push(L, static_cast<bool>(e));
    } else {
      detail::PushValue(L, e);
    }
    lua_rawseti(L, -2, ++i);
  }
}

// A host callback that calls the Lua function at idx (nil gives an empty function; anything else
// raises "function expected"). The function is held by a reference (LuaRef) owned by the callback's
// copies: release them before closing the environment. Every call is protected; a script error (or a
// result that does not convert to R) is reported to the error sink with its traceback and the call
// answers R{}. After the environment closed, calls do nothing and answer R{}; a call from another
// thread is reported and dropped. The callback may be destroyed on any thread.
template <class R, class... A>
std::function<R(A...)> MakeCallback(lua_State* L, int idx) {
  if (lua_isnoneornil(L, idx)) return {};
  if (lua_type(L, idx) != LUA_TFUNCTION) TypeError(L, idx, "function");
  auto ref = std::make_shared<LuaRef>(L, idx);
  return [ref](A... a) -> R {
    if (!ref->OnOwnerThread()) {
      ReportError("a Lua callback was called off its environment's thread; the call was dropped");
      return R();
    }
    lua_State* S = ref->State();
    if (!S) return R();
    constexpr int nres = std::is_void_v<R> ? 0 : 1;
    if constexpr ((detail::IsPlainArg<A> && ...)) {
      if (!detail::CallPlain(S, *ref, nres, std::forward<A>(a)...)) {
        detail::ReportCallError(S);
        lua_pop(S, 1);  // the handler
        return R();
      }
      if constexpr (std::is_void_v<R>) {
        lua_pop(S, 1);
      } else {
        R out{};
        bool ok = detail::ConvertTop(S, out);
        if (!ok) detail::ReportCallError(S);
        lua_pop(S, 2);  // the result and the handler
        return ok ? out : R();
      }
    } else {
      detail::CallScope scope(S);
      ref->Push();
      detail::PushAll(S, std::forward<A>(a)...);
      if (!scope.Call(sizeof...(A), nres)) {
        LuaException e = scope.Error();
        ReportError(e.Message() + "\n" + e.StackTrace());
        return R();
      }
      if constexpr (!std::is_void_v<R>) {
        R out{};
        if (!scope.Convert(out)) {
          LuaException e = scope.Error();
          ReportError(e.Message() + "\n" + e.StackTrace());
          return R();
        }
        return out;
      }
    }
  };
}

template <class R, class... A>
void Push(lua_State* L, std::function<R(A...)> f) {
  if (!f) return lua_pushnil(L);
  detail::PushHostFunction(L, [f = std::move(f)](lua_State* S) -> int {
    return [&]<std::size_t... I>(std::index_sequence<I...>)->int {
      std::tuple<std::remove_cvref_t<A>...> args{Get<std::remove_cvref_t<A>>(S, static_cast<int>(I) + 1)...};
      if constexpr (std::is_void_v<R>) {
        f(std::get<I>(args)...);
        return 0;
      } else {
        detail::PushValue(S, f(std::get<I>(args)...));
        return 1;
      }
    }
    (std::index_sequence_for<A...>{});
  });
}

}  // namespace luabind

// The typed layer: lua_CFunction thunks generated from C++ signatures, for ClassBuilder.
//   Thunk<&f>              a free or static function; arguments from 1
//   Thunk<&T::m>           a member function; self (T) at 1, arguments from 2
//   Getter<&T::field>      reads a data member (a host class member shares its object's lifetime, see
//                          PushPart); Getter<&T::m> calls a member function without arguments
//   Setter<&T::field>      writes a data member; Setter<&T::set_x> calls a member function of one argument
//   ThunkOn<S, &B::m>, GetterOn<S, ...>, SetterOn<S, ...>  the same for a member of a base B of the
//                          registered class S (self is read as S)
//   NilIfEmpty<f>          the thunk f with an empty text result answered as nil
//   Constructor<T, A...>   std::make_shared<T>(A...) pushed co-owned
//   StaticGetter<&var> / StaticSetter<&var>  read / write a static variable
//   Guard<f>               the thunk f as a Lua function of its own (see RunThunk)
// Arguments convert with Get<T> (Stack.h, Convert<T> included); a host class parameter taken by
// reference or by pointer binds to the object itself. Results push with Push; a host class result
// returned by reference or pointer is pushed by reference (watched or borrowed), one returned by value
// is copied into a co-owned object; a std::tuple result gives one Lua result per element.
// Main thread only.
#pragma once

#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>

#include "luabind/Guard.h"
#include "luabind/Stack.h"

namespace luabind {
namespace detail {

// Runs a thunk in a fresh argument context (`member`: the property it writes, if any); a
// std::exception it throws becomes a Lua error with its message.
inline int RunThunk(lua_State* L, lua_CFunction f, const char* member = nullptr) {
  return Guarded(L, "", [&] {
    // A context that is already fresh stays so (every scope restores what it changes), so only a
    // call nested in a property write or an element conversion needs its own.
    if (!member && !argContext.member && !argContext.arg) return f(L);
    CallContext context(member);
    return f(L);
  });
}

template <class F>
struct FnTraits;
template <class R, class... A>
struct FnTraits<R (*)(A...)> {
  using Ret = R;
  using Args = std::tuple<A...>;
  using Class = void;
};
template <class R, class... A>
struct FnTraits<R (*)(A...) noexcept> : FnTraits<R (*)(A...)> {};
template <class R, class C, class... A>
struct FnTraits<R (C::*)(A...)> {
  using Ret = R;
  using Args = std::tuple<A...>;
  using Class = C;
};
template <class R, class C, class... A>
struct FnTraits<R (C::*)(A...) const> : FnTraits<R (C::*)(A...)> {};
template <class R, class C, class... A>
struct FnTraits<R (C::*)(A...) noexcept> : FnTraits<R (C::*)(A...)> {};
template <class R, class C, class... A>
struct FnTraits<R (C::*)(A...) const noexcept> : FnTraits<R (C::*)(A...)> {};

// How one parameter is held between conversion and the call.
template <class D>
struct Holding {
  using type = std::conditional_t<IsHostClass<D>, D&, D>;
};
template <class D>
requires HasHeld<D>
struct Holding<D> {
  using type = typename Convert<D>::Held;
};
template <class P>
using ArgT = typename Holding<std::remove_cvref_t<P>>::type;

template <class P>
ArgT<P> GetArg(lua_State* L, int idx) {
  using D = std::remove_cvref_t<P>;
  if constexpr (HasHeld<D>) {
    return Convert<D>::Get(L, idx);
  } else if constexpr (IsHostClass<D>) {
    return Self<D>(L, idx);
  } else {
    return Get<D>(L, idx);
  }
}

// Hands a converted argument to the call: a value converted for this call is moved into a parameter
// taken by value or by rvalue reference (so move-only values cross and nothing is copied twice); an
// object the script holds, and anything passed by reference, is passed as it is.
template <class P, class H>
decltype(auto) Pass(H& held) {
  if constexpr (std::is_lvalue_reference_v<P> || std::is_reference_v<ArgT<P>>) {
    return (held);
  } else {
    return std::move(held);
  }
}

template <class T>
struct IsTuple : std::false_type {};
template <class... T>
struct IsTuple<std::tuple<T...>> : std::true_type {};

// A std::tuple result gives one Lua result per element.
template <class R, class F>
int PushResult(lua_State* L, F&& call) {
  if constexpr (std::is_void_v<R>) {
    call();
    return 0;
  } else if constexpr (IsTuple<std::remove_cvref_t<R>>::value) {
    // Elements are values of the result itself: a host class among them is copied into a co-owned object.
    auto one = [L]<class E>(const E& e) {
      if constexpr (IsHostClass<E>) {
        PushShared(L, std::make_shared<E>(e));
      } else {
        Push(L, e);
      }
    };
    std::apply([&](const auto&... e) { (one(e), ...); }, call());
    return static_cast<int>(std::tuple_size_v<std::remove_cvref_t<R>>);
  } else {
    using D = std::remove_cvref_t<R>;
    if constexpr (IsHostClass<D> && std::is_reference_v<R>) {
      R r = call();
      Push(L, &r);
    } else if constexpr (IsHostClass<D>) {
      PushShared(L, std::make_shared<D>(call()));
    } else {
      Push(L, call());
    }
    return 1;
  }
}

// S: the registered class self is read as (the member's own class, or a class derived from it).
template <auto F, class Tr, class S, std::size_t... I>
int Invoke(lua_State* L, int first, std::index_sequence<I...>) {
  using Args = typename Tr::Args;
  if constexpr (std::is_void_v<typename Tr::Class>) {
    std::tuple<ArgT<std::tuple_element_t<I, Args>>...> args{
        GetArg<std::tuple_element_t<I, Args>>(L, first + static_cast<int>(I))...};
    return PushResult<typename Tr::Ret>(
        L, [&]() -> decltype(auto) { return F(Pass<std::tuple_element_t<I, Args>>(std::get<I>(args))...); });
  } else {
    auto& self = Self<S>(L, 1);
    std::tuple<ArgT<std::tuple_element_t<I, Args>>...> args{
        GetArg<std::tuple_element_t<I, Args>>(L, first + static_cast<int>(I))...};
    return PushResult<typename Tr::Ret>(
        L, [&]() -> decltype(auto) { return (self.*F)(Pass<std::tuple_element_t<I, Args>>(std::get<I>(args))...); });
  }
}

// Pushes `part`, a data member of the object held by `whole`, with the whole's lifetime: co-owned
// with it when Lua co-owns the whole, watched when the whole is watched (a part never outlives its
// whole), else as a pointer (Push).
template <class T>
void PushPart(lua_State* L, const Holder* whole, T* part) {
  std::shared_ptr<void> owner = whole ? whole->Shared() : nullptr;
  if (!owner) return Push(L, part);
  std::shared_ptr<T> sp(owner, part);
  if (dynamic_cast<const SharedHolder*>(whole)) return PushShared(L, sp);
  PushWeak(L, std::weak_ptr<T>(sp));
}

template <class M>
struct MemberTraits;
template <class T, class C>
struct MemberTraits<T C::*> {
  using Type = T;
  using Class = C;
};
}  // namespace detail

// ThunkOn<S, &B::m>: a member of a base B called on objects registered as S.
template <class S, auto F>
int ThunkOn(lua_State* L) {
  using Tr = detail::FnTraits<decltype(F)>;
  constexpr int first = std::is_void_v<typename Tr::Class> ? 1 : 2;
  return detail::Invoke<F, Tr, S>(L, first, std::make_index_sequence<std::tuple_size_v<typename Tr::Args>>{});
}

template <auto F>
int Thunk(lua_State* L) {
  return ThunkOn<typename detail::FnTraits<decltype(F)>::Class, F>(L);
}

// NilIfEmpty<f>: the thunk f, with an empty text result given to Lua as nil (the host's null text).
template <lua_CFunction F>
int NilIfEmpty(lua_State* L) {
  int n = F(L);
  if (n == 1 && lua_type(L, -1) == LUA_TSTRING && lua_rawlen(L, -1) == 0) {
    lua_pop(L, 1);
    lua_pushnil(L);
  }
  return n;
}

template <class S, auto M>
int GetterOn(lua_State* L) {
  if constexpr (std::is_member_object_pointer_v<decltype(M)>) {
    using Tr = detail::MemberTraits<decltype(M)>;
    auto& self = Self<S>(L, 1);
    if constexpr (detail::IsHostClass<std::remove_cv_t<typename Tr::Type>>) {
      detail::PushPart(L, ToHolder(L, 1), &(self.*M));
      return 1;
    } else {
      return detail::PushResult<const typename Tr::Type&>(L, [&]() -> decltype(auto) { return (self.*M); });
    }
  } else {
    return ThunkOn<S, M>(L);
  }
}

template <auto M>
int Getter(lua_State* L) {
  if constexpr (std::is_member_object_pointer_v<decltype(M)>) {
    return GetterOn<typename detail::MemberTraits<decltype(M)>::Class, M>(L);
  } else {
    return GetterOn<typename detail::FnTraits<decltype(M)>::Class, M>(L);
  }
}

template <class S, auto M>
int SetterOn(lua_State* L) {
  if constexpr (std::is_member_object_pointer_v<decltype(M)>) {
    using Tr = detail::MemberTraits<decltype(M)>;
    auto& self = Self<S>(L, 1);
    self.*M = Get<typename Tr::Type>(L, 2);
    return 0;
  } else {
    ThunkOn<S, M>(L);
    return 0;
  }
}

template <auto M>
int Setter(lua_State* L) {
  if constexpr (std::is_member_object_pointer_v<decltype(M)>) {
    return SetterOn<typename detail::MemberTraits<decltype(M)>::Class, M>(L);
  } else {
    return SetterOn<typename detail::FnTraits<decltype(M)>::Class, M>(L);
  }
}

template <auto P>
int StaticGetter(lua_State* L) {
  using T = std::remove_pointer_t<decltype(P)>;
  return detail::PushResult<T&>(L, [&]() -> decltype(auto) { return (*P); });
}

template <auto P>
int StaticSetter(lua_State* L) {
  *P = Get<std::remove_cv_t<std::remove_pointer_t<decltype(P)>>>(L, 1);
  return 0;
}

// The thunk F with its guard, to be pushed as a plain C function (no upvalue to read per call).
template <lua_CFunction F>
int Guard(lua_State* L) {
  return detail::RunThunk(L, F);
}

namespace detail {
// std::make_shared, with braces for a plain aggregate, which not every compiler constructs from
// parentheses.
template <class T, class... V>
std::shared_ptr<T> MakeShared(V&&... v) {
  if constexpr (std::is_constructible_v<T, V&&...>) {
    return std::make_shared<T>(std::forward<V>(v)...);
  } else {
    return std::make_shared<T>(T{std::forward<V>(v)...});
  }
}
}  // namespace detail

template <class T, class... A>
int Constructor(lua_State* L) {
  return [&]<std::size_t... I>(std::index_sequence<I...>)->int {
    std::tuple<detail::ArgT<A>...> args{detail::GetArg<A>(L, static_cast<int>(I) + 1)...};
    PushShared(L, detail::MakeShared<T>(detail::Pass<A>(std::get<I>(args))...));
    return 1;
  }
  (std::index_sequence_for<A...>{});
}

}  // namespace luabind

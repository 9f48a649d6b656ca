// How C++ types read to scripts, for the written-down script API (ScriptApi.h).
//
// ScriptTypeName<T>() names the Lua value a parameter or result of type T takes:
//   "boolean", "integer" (integral types and enums), "number", "string", "bytes" (a Lua string holding
//   the bytes), "any" (a LuaRef), "nil"; a registered host type by its path ("AssetBundles.Manifest");
//   "{E}" for a Lua array of E (1-based, as Lua's own tables); "function(A, B) -> R" for a host
//   callback a Lua function becomes; a trailing "?" where nil passes or comes back (pointers, optional,
//   shared and weak pointers, handles, callbacks).
// A value type with a Convert<T> states its own name with `static constexpr const char* script`;
// one whose Get reads the remaining arguments (`rest`) names all of them ("string, any..."). A type
// that names nothing reads as "unknown ..." and the API check refuses it.
// Host type paths are read when the name is asked for, so describe after registration.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "engine/core/Handle.h"
#include "luabind/HostObject.h"
#include "luabind/LuaRef.h"
#include "luabind/Stack.h"

namespace luabind {

// Parameter and result names of one member; a property's type is its one result.
struct ScriptSignature {
  std::vector<std::string> params;
  std::vector<std::string> results;
};
// Fills a signature when the API is written (host type paths are known by then).
using SignatureOf = void (*)(ScriptSignature&);

namespace detail {
template <class T>
concept HasScriptName = requires {
  { Convert<T>::script } -> std::convertible_to<const char*>;
};

inline std::string Nilable(std::string s) {
  if (s.empty() || s.back() == '?') return s;
  if (s.find(" | ") != std::string::npos || s.find(", ") != std::string::npos) s = "(" + s + ")";
  return s + "?";
}
std::string UnknownType(const std::type_info& t);
std::string HostTypeName(const TypeInfo& t, const std::type_info& cpp);

template <class T>
struct IsTupleType : std::false_type {};
template <class... T>
struct IsTupleType<std::tuple<T...>> : std::true_type {};
template <class T>
struct IsSpan : std::false_type {};
template <class E, std::size_t N>
struct IsSpan<std::span<E, N>> : std::true_type {};
}  // namespace detail

template <class T>
std::string ScriptTypeName();

namespace detail {
template <class... A>
std::string JoinNames() {
  std::string s;
  ((s += (s.empty() ? "" : ", ") + ScriptTypeName<A>()), ...);
  return s;
}
template <class F>
struct FunctionName;
template <class R, class... A>
struct FunctionName<std::function<R(A...)>> {
  static std::string Get() {
    std::string s = "function(" + JoinNames<A...>() + ")";
    if constexpr (!std::is_void_v<R>) s += " -> " + ScriptTypeName<R>();
    return Nilable(s);
  }
};
}  // namespace detail

template <class T>
std::string ScriptTypeName() {
  using D = std::remove_cvref_t<T>;
  if constexpr (detail::HasScriptName<D>) {
    return Convert<D>::script;
  } else if constexpr (std::is_void_v<D> || std::is_null_pointer_v<D>) {
    return "nil";
  } else if constexpr (std::is_same_v<D, bool>) {
    return "boolean";
  } else if constexpr (std::is_integral_v<D> || std::is_enum_v<D>) {
    return "integer";
  } else if constexpr (std::is_floating_point_v<D>) {
    return "number";
  } else if constexpr (std::is_same_v<D, std::string> || std::is_same_v<D, std::string_view>) {
    return "string";
  } else if constexpr (std::is_same_v<D, const char*> || std::is_same_v<D, char*>) {
    return "string?";
  } else if constexpr (std::is_same_v<D, Bytes> || std::is_same_v<D, std::span<const std::uint8_t>>) {
    return "bytes";
  } else if constexpr (std::is_same_v<D, LuaRef>) {
    return "any";
  } else if constexpr (detail::IsOptional<D>::value) {
    return detail::Nilable(ScriptTypeName<typename D::value_type>());
  } else if constexpr (detail::IsShared<D>::value || detail::IsWeak<D>::value) {
    return detail::Nilable(ScriptTypeName<typename D::element_type>());
  } else if constexpr (detail::IsHandle<D>::value) {
    return detail::Nilable(ScriptTypeName<typename detail::IsHandle<D>::type>());
  } else if constexpr (std::is_pointer_v<D>) {
    return detail::Nilable(ScriptTypeName<std::remove_pointer_t<D>>());
  } else if constexpr (detail::IsStdFunction<D>::value) {
    return detail::FunctionName<D>::Get();
  } else if constexpr (detail::IsVector<D>::value) {
    return "{" + ScriptTypeName<typename D::value_type>() + "}";
  } else if constexpr (detail::IsTupleType<D>::value) {
    return [&]<class... E>(std::tuple<E...>*) { return detail::JoinNames<E...>(); }(static_cast<D*>(nullptr));
  } else if constexpr (detail::IsHostClass<D>) {
    return detail::HostTypeName(TypeOf<D>(), typeid(D));
  } else {
    return detail::UnknownType(typeid(D));
  }
}

namespace detail {
template <class R>
void AddResult(ScriptSignature& s) {
  if constexpr (IsTupleType<std::remove_cvref_t<R>>::value) {
    [&]<class... E>(std::tuple<E...>*) {
      (s.results.push_back(ScriptTypeName<E>()), ...);
    }(static_cast<std::remove_cvref_t<R>*>(nullptr));
  } else if constexpr (!std::is_void_v<R>) {
    s.results.push_back(ScriptTypeName<R>());
  }
}
template <class Tuple, std::size_t From>
void AddParams(ScriptSignature& s) {
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (s.params.push_back(ScriptTypeName<std::tuple_element_t<From + I, Tuple>>()), ...);
  }
  (std::make_index_sequence<std::tuple_size_v<Tuple> - From>{});
}
}  // namespace detail

// The signature of a member written by hand, stated as a function type: Signature<std::optional<
// std::string>(const std::string&)> for a method taking a string and answering a string or nil.
template <class Sig>
struct SignatureFor;
template <class R, class... A>
struct SignatureFor<R(A...)> {
  static void Fill(ScriptSignature& s) {
    (s.params.push_back(ScriptTypeName<A>()), ...);
    detail::AddResult<R>(s);
  }
};
template <class Sig>
constexpr SignatureOf Signature = &SignatureFor<Sig>::Fill;

}  // namespace luabind

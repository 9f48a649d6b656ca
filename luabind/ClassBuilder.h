// ClassBuilder: table-driven registration of one host type into one environment.
//
// A type registered under the path "Networks.HjTcpNetwork" is reachable as host.Networks.HjTcpNetwork
// (a type without a namespace stands directly under host; engine types use "engine.X"). Scripts call
// static members and constructors with a dot (host.Networks.HjTcpNetwork(1024, 65536)), instance
// methods with a colon (c:SetHostPort(...)), and read or write properties as plain fields (buf.size).
//
// One line per member, through the typed builders of Class<T> (thunks generated from the C++
// signature, see Thunk.h; the signature is recorded so handlers can bind to the member by name):
//   .Method<&T::Connect>("Connect")                 obj:Connect(...)
//   .Static<&T::Get>("Get")                          host.X.T.Get(...)
//   .Property<&T::size>("size") / .Property<&T::url, &T::set_url>("url")   obj.size, obj.url = v
//   .StaticProperty<&T::Instance>("Instance")        a static function or a static variable
//   .Constructor<int, int>()                          host.X.T(1, 2), std::make_shared<T>(1, 2)
// The typed builders also record the member with the types scripts see (ScriptType.h), from which the
// script API is written (ScriptApi.h).
// Or with a plain lua_CFunction ("thunk") written by hand where a member converts on its own, each
// stating its types as a last argument (Signature<R(A...)>) so the written API lists them:
//   Method(name, f)          f gets self at 1 and the arguments from 2
//   Property(name, get, set) get gets self at 1 and pushes one value; set gets self at 1, value at 2;
//                            a null set makes the property read-only
//   Static(name, f)          f gets the arguments from 1
//   StaticProperty(name, get, set)  get gets nothing and pushes one value; set gets the value at 1
//   Constructor(f)           f gets the arguments from 1 and pushes the new object
//   Constant(name, v)        a read-only integer (enum members)
//   Index(get, set)          reads (self, key) and writes (self, key, value) of keys naming no member
//   Meta(event, f)           a metamethod ("__len", "__pairs", ...) run like a method; Meta<&F>(event)
//                            for a typed operator function of the operands
// A thunk may raise Lua errors (luaL_error, the Check helpers) and may throw std::exception: the
// exception becomes a Lua error with its message (never catch (...) in a thunk: Lua's own errors are
// C++ exceptions in this build and must pass). Bases: register a base before the derived type and call
// Base<B>() first; the derived metatable then starts with the base's members.
// Reading a member that does not exist raises "<type> has no member 'Foo'" (objects and class
// tables alike); tostring of a class table is its path, of an object its text (value types with a
// ToString()) or its type and address ("destroyed", "disposed" once it may no longer be used).
// Registering the same type again in the same environment adds to its members. Main thread only.
#pragma once

#include <lua.hpp>

#include <initializer_list>
#include <optional>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

#include "luabind/HostObject.h"
#include "luabind/ScriptType.h"
#include "luabind/Thunk.h"

namespace luabind {

class ClassBuilder {
 public:
  ClassBuilder(lua_State* L, TypeInfo& type, std::string_view path);
  ~ClassBuilder();
  ClassBuilder(const ClassBuilder&) = delete;
  ClassBuilder& operator=(const ClassBuilder&) = delete;

  // `params`: the member's parameter types when known (binding by name matches them). `sig`: the
  // types scripts pass and get back, for the written-down API (ScriptType.h); a member registered
  // without one is listed as unstated, which the API check refuses.
  ClassBuilder& Method(const char* name, lua_CFunction f, SignatureOf sig = nullptr,
                       std::optional<std::vector<std::type_index>> params = {});
  ClassBuilder& Property(const char* name, lua_CFunction get, lua_CFunction set = nullptr, SignatureOf sig = nullptr);
  ClassBuilder& Static(const char* name, lua_CFunction f, SignatureOf sig = nullptr,
                       std::optional<std::vector<std::type_index>> params = {});
  // As Method and Static for a function that guards itself (Guard<thunk>): it is stored as it is.
  ClassBuilder& GuardedMethod(const char* name, lua_CFunction f, SignatureOf sig,
                              std::optional<std::vector<std::type_index>> params);
  ClassBuilder& GuardedStatic(const char* name, lua_CFunction f, SignatureOf sig,
                              std::optional<std::vector<std::type_index>> params);
  // `sig` of Index: the key as its one parameter, the value as its one result.
  ClassBuilder& Index(lua_CFunction get, lua_CFunction set = nullptr, SignatureOf sig = nullptr);
  ClassBuilder& Meta(const char* event, lua_CFunction f, SignatureOf sig = nullptr);
  ClassBuilder& StaticProperty(const char* name, lua_CFunction get, lua_CFunction set = nullptr,
                               SignatureOf sig = nullptr);
  ClassBuilder& Constructor(lua_CFunction f, SignatureOf sig = nullptr);
  ClassBuilder& Constant(const char* name, lua_Integer v);
  // Declares `base` a base of this type (upcast converts a pointer) and copies its members.
  ClassBuilder& Base(const TypeInfo& base, void* (*upcast)(void*));

  lua_State* State() const { return L_; }

 private:
  void Record(TypeInfo::Member member);
  void Describe(TypeInfo::ApiMember member);
  ClassBuilder& AddMember(const char* name, lua_CFunction f, bool isStatic, bool guarded, SignatureOf sig,
                          std::optional<std::vector<std::type_index>> params);

  lua_State* L_;
  TypeInfo& type_;
  int top_;
  int meta_;     // object metatable
  int methods_;  // name -> method closure, or light userdata: a property getter
  int setters_;  // name -> light userdata: a property setter
  int class_;    // host.<path>
  int sgetters_;
  int ssetters_;
};

namespace detail {
// The parameter type a member signature records: cv, references, pointers, smart pointers and
// optional stripped, so an int, a const std::string& or a T* reads as int, std::string, T.
template <class P>
std::type_index ParamType() {
  using D = std::remove_cvref_t<P>;
  if constexpr (std::is_pointer_v<D>) {
    return typeid(std::remove_cv_t<std::remove_pointer_t<D>>);
  } else if constexpr (IsShared<D>::value || IsWeak<D>::value) {
    return typeid(std::remove_cv_t<typename D::element_type>);
  } else if constexpr (IsOptional<D>::value) {
    return typeid(std::remove_cv_t<typename D::value_type>);
  } else {
    return typeid(D);
  }
}
// None for a member that reads its remaining arguments itself (a Convert with `rest`).
template <auto F>
std::optional<std::vector<std::type_index>> Signature() {
  using Args = typename FnTraits<decltype(F)>::Args;
  return [&]<std::size_t... I>(std::index_sequence<I...>)->std::optional<std::vector<std::type_index>> {
    if constexpr ((IsRest<std::remove_cvref_t<std::tuple_element_t<I, Args>>> || ...)) {
      return std::nullopt;
    } else {
      return std::vector<std::type_index>{ParamType<std::tuple_element_t<I, Args>>()...};
    }
  }
  (std::make_index_sequence<std::tuple_size_v<Args>>{});
}
// What scripts pass to and get from F: a function's parameters (from `skip` on) and result.
template <auto F, std::size_t Skip>
void FunctionSignature(ScriptSignature& s) {
  using Tr = FnTraits<decltype(F)>;
  AddParams<typename Tr::Args, Skip>(s);
  AddResult<typename Tr::Ret>(s);
}
// The type a property getter G reads: a data member, a member function or a free function's result.
template <auto G>
void GetterSignature(ScriptSignature& s) {
  if constexpr (std::is_member_object_pointer_v<decltype(G)>) {
    s.results.push_back(ScriptTypeName<typename MemberTraits<decltype(G)>::Type>());
  } else if constexpr (std::is_pointer_v<decltype(G)> && !std::is_function_v<std::remove_pointer_t<decltype(G)>>) {
    s.results.push_back(ScriptTypeName<std::remove_pointer_t<decltype(G)>>());
  } else {
    AddResult<typename FnTraits<decltype(G)>::Ret>(s);
  }
}
template <class T, class... A>
void ConstructorSignature(ScriptSignature& s) {
  (s.params.push_back(ScriptTypeName<A>()), ...);
  s.results.push_back(ScriptTypeName<T>());
}
// A static property's getter or setter: a function (Thunk) or a variable (StaticGetter/StaticSetter).
template <auto P>
constexpr bool IsFunctionPointer =
    std::is_pointer_v<decltype(P)>&& std::is_function_v<std::remove_pointer_t<decltype(P)>>;
}  // namespace detail

// The signature of a function as scripts call it, for functions installed by hand (DescribeFunction).
template <auto F>
constexpr SignatureOf SignatureOfFunction = &detail::FunctionSignature<F, 0>;

template <class T>
class Class : public ClassBuilder {
 public:
  Class(lua_State* L, std::string_view path) : ClassBuilder(L, TypeOf<T>(), path) {
    detail::RegisterDynamicType(typeid(T), &TypeOf<T>());
    TypeInfo& info = TypeOf<T>();
    info.cpp = typeid(T);
    info.push = &PushObject;
    if constexpr (detail::Watchable<T>) {
      info.share = [](void* p) -> std::shared_ptr<void> {
        auto owner = static_cast<T*>(p)->weak_from_this().lock();
        if (!owner) return nullptr;
        return std::shared_ptr<void>(owner, p);
      };
    }
    if constexpr (requires(const T& t) {
                    { t.ToString() } -> std::convertible_to<std::string>;
                  }) {
      info.text = [](const void* p) -> std::string { return static_cast<const T*>(p)->ToString(); };
    }
  }
  template <class B>
  Class& Base() {
    static_assert(std::is_base_of_v<B, T>);
    ClassBuilder::Base(TypeOf<B>(), [](void* p) -> void* { return static_cast<B*>(static_cast<T*>(p)); });
    return *this;
  }
  // Objects of this type for which isDisposed answers true raise "attempt to use a disposed <type>".
  Class& Disposed(bool (*isDisposed)(const T&)) {
    TypeOf<T>().disposed = [isDisposed](const void* p) { return isDisposed(*static_cast<const T*>(p)); };
    return *this;
  }
  Class& Text(std::string (*text)(const void*)) {
    TypeOf<T>().text = text;
    return *this;
  }

  // F: a member function, or a free function taking the object first.
  template <auto F>
  Class& Method(const char* name) {
    std::optional<std::vector<std::type_index>> params = detail::Signature<F>();
    if (std::is_void_v<typename detail::FnTraits<decltype(F)>::Class> && params && !params->empty())
      params->erase(params->begin());
    constexpr std::size_t skip = std::is_void_v<typename detail::FnTraits<decltype(F)>::Class> ? 1 : 0;
    ClassBuilder::GuardedMethod(name, &Guard<&ThunkOn<SelfOf<F>, F>>, &detail::FunctionSignature<F, skip>,
                                std::move(params));
    return *this;
  }
  template <auto F>
  Class& Static(const char* name) {
    ClassBuilder::GuardedStatic(name, &Guard<&Thunk<F>>, &detail::FunctionSignature<F, 0>, detail::Signature<F>());
    return *this;
  }
  template <auto G, auto S = nullptr>
  Class& Property(const char* name) {
    lua_CFunction set = nullptr;
    if constexpr (!std::is_null_pointer_v<decltype(S)>) set = &SetterOn<SelfOf<S>, S>;
    ClassBuilder::Property(name, &GetterOn<SelfOf<G>, G>, set, &detail::GetterSignature<G>);
    return *this;
  }
  template <auto G, auto S = nullptr>
  Class& StaticProperty(const char* name) {
    lua_CFunction get;
    if constexpr (detail::IsFunctionPointer<G>) {
      get = &Thunk<G>;
    } else {
      get = &StaticGetter<G>;
    }
    lua_CFunction set = nullptr;
    if constexpr (std::is_null_pointer_v<decltype(S)>) {
    } else if constexpr (detail::IsFunctionPointer<S>) {
      set = &Thunk<S>;
    } else {
      set = &StaticSetter<S>;
    }
    ClassBuilder::StaticProperty(name, get, set, &detail::GetterSignature<G>);
    return *this;
  }
  template <class... A>
  Class& Constructor() {
    ClassBuilder::Constructor(&luabind::Constructor<T, A...>, &detail::ConstructorSignature<T, A...>);
    return *this;
  }

  // Hand-written thunks state what scripts pass and get (`sig`, e.g. Signature<std::optional<
  // std::string>(const std::string&)>; a property's type as the result of a function without
  // parameters; Index: key as parameter, value as result). Without it the member is listed unstated.
  Class& Method(const char* name, lua_CFunction f, SignatureOf sig = nullptr) {
    ClassBuilder::Method(name, f, sig);
    return *this;
  }
  Class& Property(const char* name, lua_CFunction get, lua_CFunction set = nullptr, SignatureOf sig = nullptr) {
    ClassBuilder::Property(name, get, set, sig);
    return *this;
  }
  Class& Property(const char* name, lua_CFunction get, SignatureOf sig) {
    ClassBuilder::Property(name, get, nullptr, sig);
    return *this;
  }
  Class& Static(const char* name, lua_CFunction f, SignatureOf sig = nullptr) {
    ClassBuilder::Static(name, f, sig);
    return *this;
  }
  Class& StaticProperty(const char* name, lua_CFunction get, lua_CFunction set = nullptr, SignatureOf sig = nullptr) {
    ClassBuilder::StaticProperty(name, get, set, sig);
    return *this;
  }
  Class& StaticProperty(const char* name, lua_CFunction get, SignatureOf sig) {
    ClassBuilder::StaticProperty(name, get, nullptr, sig);
    return *this;
  }
  Class& Constructor(lua_CFunction f, SignatureOf sig = nullptr) {
    ClassBuilder::Constructor(f, sig);
    return *this;
  }
  Class& Constant(const char* name, lua_Integer v) {
    ClassBuilder::Constant(name, v);
    return *this;
  }
  Class& Index(lua_CFunction get, lua_CFunction set = nullptr, SignatureOf sig = nullptr) {
    ClassBuilder::Index(get, set, sig);
    return *this;
  }
  // F: an operator as a function of the operands (a Lua metamethod: "__add", "__len", ...).
  template <auto F>
  Class& Meta(const char* event) {
    ClassBuilder::Meta(event, &Thunk<F>, &detail::FunctionSignature<F, 0>);
    return *this;
  }
  Class& Meta(const char* event, lua_CFunction f, SignatureOf sig = nullptr) {
    ClassBuilder::Meta(event, f, sig);
    return *this;
  }

 private:
  // The class a member is called on: T for members of T and its bases, the free function's own
  // first parameter otherwise.
  template <auto F>
  using SelfOf = std::conditional_t<std::is_member_pointer_v<decltype(F)>, T, void>;

  // How a value holding an object of this type goes back to Lua: the same userdata while the
  // first one lives, else a new one with the same ownership.
  static void PushObject(lua_State* L, const std::shared_ptr<void>& owner, void* p) {
    T* obj = static_cast<T*>(p);
    if constexpr (std::is_base_of_v<engine::Object, T> || detail::Watchable<T>) {
      luabind::Push(L, obj);
    } else {
      if (owner) {
        PushShared(L, std::shared_ptr<T>(owner, obj));
      } else {
        PushBorrowed(L, obj);
      }
    }
  }
};

// Pushes the table host.<path>, creating the tables on the way (an empty path gives `host`).
void PushHostTable(lua_State* L, std::string_view path);
// Registers an enumeration as a table of integer constants at host.<path>.
void Enum(lua_State* L, std::string_view path, std::initializer_list<std::pair<const char*, lua_Integer>> values);

}  // namespace luabind

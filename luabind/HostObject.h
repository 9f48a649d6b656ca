// Host objects in Lua: a host object reaches a script as a full userdata that holds a Holder, never a
// bare pointer that C++ may free behind the script's back.
//  - PushShared: the userdata co-owns the object (objects a script constructs).
//  - PushWeak: the host owns the object (scene objects, components, anything the host may destroy);
//    once it is gone every use from Lua raises "attempt to use a destroyed <type>".
//  - PushHandle: the same for any handle type whose get() answers the object or null when destroyed.
//  - PushBorrowed: an object the host guarantees outlives the environment (process-wide singletons).
// A type may also declare a disposed check (TypeInfo::disposed); a disposed object raises
// "attempt to use a disposed <type>". The same object pushed twice gives the same userdata while the
// first one is alive (a per-state weak table keyed by the object's address).
// Checking (CheckObject, Self<T>, CheckShared<T>) raises Lua errors worded like Lua's own
// ("bad argument #1 to 'f' (CustomDataStruct.StreamBuffer expected, got nil)"). Main thread only.
#pragma once

#include <lua.hpp>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <vector>

namespace luabind {

struct ScriptSignature;

// What the binding layer knows of one host type. One per C++ type for the whole process (TypeOf<T>);
// its metatable is made per environment by ClassBuilder.
struct TypeInfo {
  struct Base {
    const TypeInfo* type;
    void* (*upcast)(void*);
  };
  // A member scripts call, as the typed builders record it: the parameter types (cv, references,
  // pointers, shared_ptr and optional stripped) when known; `typed` is false for hand-written thunks.
  struct Member {
    std::string name;
    bool isStatic = false;
    bool typed = false;
    std::vector<std::type_index> params;
  };
  std::string name;                           // path under `host`, e.g. "Networks.HjTcpNetwork"
  std::vector<Base> bases;                    // direct registered bases
  std::function<bool(const void*)> disposed;  // optional: true once the object must not be used
  std::type_index cpp = typeid(void);         // the C++ type registered under `name`
  // Pushes the object at p (owned through `owner` when that is set) the way this type reaches Lua:
  // scene objects by handle, watchable objects watched, others co-owned or borrowed.
  void (*push)(lua_State* L, const std::shared_ptr<void>& owner, void* p) = nullptr;
  // An owning pointer to a watchable object (weak_from_this), or null.
  std::shared_ptr<void> (*share)(void* p) = nullptr;
  // The object's text for tostring (value types), or null for "<type>: <address>".
  std::string (*text)(const void* p) = nullptr;
  std::vector<Member> methods;  // callable members, in registration order
  // What scripts reach on this type and its class table, with the types they see (ScriptApi.h).
  struct ApiMember {
    enum class Kind { Constructor, Method, Static, Property, StaticProperty, Constant, Index, Meta };
    Kind kind;
    std::string name;                               // the metamethod for Meta; empty for Constructor, Index
    void (*signature)(ScriptSignature&) = nullptr;  // null: not stated
    bool write = false;                             // properties and Index: writable too
    long long value = 0;                            // Constant
    // Members in one slot share a Lua table and a name replaces its earlier holder there: instance
    // methods and properties; statics, static properties and constants; each other kind on its own.
    static int Slot(Kind k) {
      switch (k) {
        case Kind::Method:
        case Kind::Property:
          return 0;
        case Kind::Static:
        case Kind::StaticProperty:
        case Kind::Constant:
          return 1;
        default:
          return 2 + static_cast<int>(k);
      }
    }
  };
  std::vector<ApiMember> api;  // in registration order, one per kind and name
  const char* Name() const { return name.empty() ? "host object" : name.c_str(); }
  // The path's last component ("HjTcpNetwork").
  std::string_view ShortName() const {
    std::string_view n = name;
    std::size_t dot = n.rfind('.');
    return dot == std::string_view::npos ? n : n.substr(dot + 1);
  }
};

template <class T>
TypeInfo& TypeOf() {
  static TypeInfo info = [] {
    TypeInfo i;
    i.cpp = typeid(T);
    return i;
  }();
  return info;
}

// The holder kept inside each object userdata.
class Holder {
 public:
  // `fixed`: the object, for holders that keep it alive or are promised it stays (co-owned, borrowed);
  // null for holders that must look it up on every use.
  explicit Holder(const TypeInfo* t, void* fixed = nullptr) : type(t), fixed_(fixed) {}
  virtual ~Holder() = default;
  // The object as `type`, or null once it was destroyed.
  void* Get() const { return fixed_ ? fixed_ : Find(); }
  // An owning pointer when the holder owns or watches a shared object, else empty.
  virtual std::shared_ptr<void> Shared() const { return {}; }
  const TypeInfo* type;

 protected:
  // The object of a holder without a fixed one, or null once it was destroyed.
  virtual void* Find() const { return nullptr; }

 private:
  void* fixed_;
};

namespace detail {
// The start of every object userdata: the tag marks it as one of ours (no other userdata begins with
// the tag's address), the holder lives at kObjectHeader; `holder` is null once it was collected.
inline const char kObjectTag = 0;
struct ObjectHeader {
  const void* tag;
  Holder* holder;
};
inline constexpr std::size_t kObjectHeader = alignof(std::max_align_t);
static_assert(sizeof(ObjectHeader) <= kObjectHeader);
}  // namespace detail

namespace detail {
// Resolves p to the most derived registered type (polymorphic types) or to T itself.
void RegisterDynamicType(std::type_index ti, const TypeInfo* type);
const TypeInfo* FindDynamicType(std::type_index ti);

template <class C>
std::pair<const TypeInfo*, void*> Resolve(C* cp) {
  using T = std::remove_cv_t<C>;
  T* p = const_cast<T*>(cp);
  if constexpr (std::is_polymorphic_v<T>) {
    if (typeid(*p) != typeid(T)) {
      if (const TypeInfo* dyn = FindDynamicType(typeid(*p))) return {dyn, dynamic_cast<void*>(p)};
    }
  }
  return {&TypeOf<T>(), static_cast<void*>(p)};
}

// Pushes the cached userdata of (type, p) when it still holds that object; answers false otherwise.
bool PushCached(lua_State* L, const TypeInfo* type, void* p);
// Pushes a new userdata with room for a holder of `size` bytes and answers that room.
void* NewHolderStorage(lua_State* L, std::size_t size);
// Completes the userdata on top of the stack around the holder built in its room.
void FinishHolder(lua_State* L, Holder* h, void* p);

class SharedHolder final : public Holder {
 public:
  SharedHolder(const TypeInfo* t, std::shared_ptr<void> p) : Holder(t, p.get()), p_(std::move(p)) {}
  std::shared_ptr<void> Shared() const override { return p_; }

 private:
  std::shared_ptr<void> p_;
};

class WeakHolder final : public Holder {
 public:
  WeakHolder(const TypeInfo* t, const std::shared_ptr<void>& p) : Holder(t), p_(p), raw_(p.get()) {}
  std::shared_ptr<void> Shared() const override { return p_.lock(); }

 private:
  void* Find() const override { return p_.expired() ? nullptr : raw_; }
  std::weak_ptr<void> p_;
  void* raw_;
};

class BorrowedHolder final : public Holder {
 public:
  BorrowedHolder(const TypeInfo* t, void* p) : Holder(t, p) {}
};

template <class H>
class HandleHolder final : public Holder {
 public:
  HandleHolder(const TypeInfo* t, H h, void* (*adjust)(const H&)) : Holder(t), h_(std::move(h)), adjust_(adjust) {}

 private:
  void* Find() const override { return adjust_(h_); }
  H h_;
  void* (*adjust_)(const H&);
};

template <class H, class... A>
void PushNewHolder(lua_State* L, void* p, A&&... a) {
  void* room = NewHolderStorage(L, sizeof(H));
  H* h = new (room) H(std::forward<A>(a)...);
  FinishHolder(L, h, p);
}
}  // namespace detail

template <class T>
void PushShared(lua_State* L, const std::shared_ptr<T>& sp) {
  if (!sp) return lua_pushnil(L);
  auto [type, p] = detail::Resolve(sp.get());
  if (detail::PushCached(L, type, p)) return;
  detail::PushNewHolder<detail::SharedHolder>(L, p, type, std::shared_ptr<void>(sp, p));
}

template <class T>
void PushWeak(lua_State* L, const std::weak_ptr<T>& wp) {
  std::shared_ptr<T> sp = wp.lock();
  if (!sp) return lua_pushnil(L);
  auto [type, p] = detail::Resolve(sp.get());
  if (detail::PushCached(L, type, p)) return;
  detail::PushNewHolder<detail::WeakHolder>(L, p, type, std::shared_ptr<void>(sp, p));
}

template <class T>
void PushBorrowed(lua_State* L, T* obj) {
  if (!obj) return lua_pushnil(L);
  auto [type, p] = detail::Resolve(obj);
  if (detail::PushCached(L, type, p)) return;
  detail::PushNewHolder<detail::BorrowedHolder>(L, p, type, p);
}

// H: a copyable handle with get() answering T* (null once the object is destroyed).
template <class H>
void PushHandle(lua_State* L, const H& h) {
  auto* obj = h.get();
  if (!obj) return lua_pushnil(L);
  using T = std::remove_cv_t<std::remove_pointer_t<decltype(obj)>>;
  auto [type, p] = detail::Resolve(obj);
  if (detail::PushCached(L, type, p)) return;
  void* (*adjust)(const H&);
  if (type == &TypeOf<T>()) {
    adjust = [](const H& x) -> void* { return const_cast<void*>(static_cast<const void*>(x.get())); };
  } else {
    adjust = [](const H& x) -> void* {
      auto* o = x.get();
      if constexpr (std::is_polymorphic_v<T>) {
        return o ? dynamic_cast<void*>(const_cast<T*>(o)) : nullptr;
      } else {
        return const_cast<void*>(static_cast<const void*>(o));
      }
    };
  }
  detail::PushNewHolder<detail::HandleHolder<H>>(L, p, type, h, adjust);
}

// The registered type with this path ("Networks.HjTcpNetwork"), or null. Process-wide (registration in
// any environment counts); main thread only.
const TypeInfo* FindTypeByName(std::string_view path);
// The registered type of the C++ type ti, or null. Process-wide; main thread only.
inline const TypeInfo* FindTypeByCpp(std::type_index ti) { return detail::FindDynamicType(ti); }
// Calls f for every type registered so far (in any environment).
void ForEachType(const std::function<void(const TypeInfo&)>& f);
// The type whose class table (host.<path>) is at idx, or null when idx holds no class table.
const TypeInfo* ToType(lua_State* L, int idx);
// Pushes the class table of `type` in this environment, or nil when it is not registered here.
void PushClassTable(lua_State* L, const TypeInfo& type);
namespace detail {
void RegisterTypeName(const TypeInfo* type);
inline const char kClassType = 0;   // in every class table's metatable: its TypeInfo
inline const char kClassTable = 0;  // in every object metatable: the class table
}  // namespace detail

// The holder of the object userdata at idx, or null when idx holds no host object. Reads the
// userdata's header only when the userdata is large enough to have one.
inline Holder* ToHolder(lua_State* L, int idx) {
  const void* ud = lua_touserdata(L, idx);
  if (!ud || lua_rawlen(L, idx) < sizeof(detail::ObjectHeader)) return nullptr;  // light userdata: 0
  const auto* head = static_cast<const detail::ObjectHeader*>(ud);
  return head->tag == &detail::kObjectTag ? head->holder : nullptr;
}
// The object at idx as `want` (a base conversion applied), or null when idx holds no object of that
// type. Raises when it holds one that was destroyed or disposed.
void* ToObject(lua_State* L, int idx, const TypeInfo& want);
// As ToObject, but raises an argument error when idx holds no object of that type.
void* CheckObject(lua_State* L, int idx, const TypeInfo& want);

template <class T>
T& Self(lua_State* L, int idx) {
  return *static_cast<T*>(CheckObject(L, idx, TypeOf<std::remove_cv_t<T>>()));
}
// nil answers null.
template <class T>
T* CheckPtr(lua_State* L, int idx) {
  if (lua_isnoneornil(L, idx)) return nullptr;
  return static_cast<T*>(CheckObject(L, idx, TypeOf<std::remove_cv_t<T>>()));
}
// An owning pointer to the object at idx (non-owning when the object was pushed borrowed); nil
// answers empty.
template <class T>
std::shared_ptr<T> CheckShared(lua_State* L, int idx) {
  if (lua_isnoneornil(L, idx)) return {};
  T* p = static_cast<T*>(CheckObject(L, idx, TypeOf<std::remove_cv_t<T>>()));
  return std::shared_ptr<T>(ToHolder(L, idx)->Shared(), p);
}

}  // namespace luabind

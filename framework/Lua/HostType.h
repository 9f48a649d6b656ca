// HostType: the run-time description of a type as the scripts, the messenger and the script helpers see
// it: the primitive value kinds, registered host classes, and the generic lists, dictionaries, arrays,
// callbacks and actions built from them. Types are interned: one description per distinct type, so two
// types are the same exactly when their pointers are equal. Descriptions live until the process ends.
// Main thread only (the registry has no lock). Lookups answer null for a name that is not registered;
// building a callback or action type for a parameter count that has none throws std::invalid_argument.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

class HostValue;

class HostType {
 public:
  // The primitive kinds come first, in the order of HostValue's alternatives.
  enum class Kind : std::uint8_t {
    Object,
    Boolean,
    Char,
    SByte,
    Byte,
    Int16,
    UInt16,
    Int32,
    UInt32,
    Int64,
    UInt64,
    Single,
    Double,
    Decimal,
    DateTime,
    String,
    TimeSpan,
    Guid,
    Type,
    Class,
    List,
    Dictionary,
    Array,
    Callback,
    Action
  };

  // A method that scripts may bind a callback to by name (XLuaHelper.CreateActionDelegate and friends).
  // `invoke` receives the target object (null for a static method) and exactly `params.size()` values
  // already of the parameter types.
  struct Method {
    std::string name;
    bool isStatic = false;
    std::vector<const HostType*> params;
    std::function<void(const std::shared_ptr<void>& target, std::span<const HostValue> args)> invoke;
    // Parameter types unknown (a member converting its own arguments): it fits any handler type, and
    // `invoke` receives the handler's values as they are.
    bool anyParams = false;
  };

  Kind kind() const { return kind_; }
  const std::string& Name() const { return name_; }
  // Element type of a list or array; key and value of a dictionary; parameters of a callback or action.
  const std::vector<const HostType*>& Arguments() const { return args_; }
  bool IsPrimitive() const { return kind_ >= Kind::Boolean && kind_ <= Kind::String; }
  bool IsDelegate() const { return kind_ == Kind::Callback || kind_ == Kind::Action; }
  bool IsValueType() const { return kind_ >= Kind::Boolean && kind_ <= Kind::Guid && kind_ != Kind::String; }

  // Methods registered for binding by name (classes only), in registration order.
  const std::vector<Method>& Methods() const { return methods_; }
  void AddMethod(Method m) { methods_.push_back(std::move(m)); }
  // The C++ type behind a class, or typeid(void).
  std::type_index CppType() const { return cpp_; }

  static const HostType* Of(Kind primitiveKind);
  static const HostType* ListOf(const HostType* item);
  static const HostType* DictionaryOf(const HostType* key, const HostType* value);
  static const HostType* ArrayOf(const HostType* item);
  // Zero to three parameter types.
  static const HostType* CallbackOf(std::span<const HostType* const> params);
  // Zero, one, two or four parameter types.
  static const HostType* ActionOf(std::span<const HostType* const> params);

  // Registers (or finds) the class named `name` for the C++ type `cpp`.
  static HostType* RegisterClass(std::string name, std::type_index cpp);
  static const HostType* FindClass(std::type_index cpp);
  // Any type by its name: primitive kinds, classes and the generic types built so far.
  static const HostType* FindByName(std::string_view name);

  // The description of a C++ type: the primitive kinds map to their kinds (bool, char16_t, the fixed
  // width integers, float, double, Decimal, DateTime, std::string, TimeSpan, Guid, const HostType*);
  // HostValue is Object; any other type is the class registered for it, registered on first use under
  // its C++ name when nobody registered it before.
  template <class T>
  static const HostType* Of();

 private:
  HostType(Kind kind, std::string name, std::vector<const HostType*> args, std::type_index cpp)
      : kind_(kind), name_(std::move(name)), args_(std::move(args)), cpp_(cpp) {}
  static const HostType* Generic(Kind kind, std::string_view family, std::vector<const HostType*> args);
  static const HostType* ClassOf(std::type_index cpp, const char* mangled);
  friend struct HostTypeRegistry;

  Kind kind_;
  std::string name_;
  std::vector<const HostType*> args_;
  std::type_index cpp_;
  std::vector<Method> methods_;
};

class Decimal;
class DateTime;
class TimeSpan;
class Guid;

namespace host_type_detail {
template <class T>
struct KindOf {
  static constexpr bool primitive = false;
};
template <class T>
struct SharedOf {
  static constexpr bool is = false;
};
template <class T>
struct SharedOf<std::shared_ptr<T>> {
  static constexpr bool is = true;
  using type = T;
};
#define VELDRIN_HOST_KIND(T, K)                               \
  template <>                                                 \
  struct KindOf<T> {                                          \
    static constexpr bool primitive = true;                   \
    static constexpr HostType::Kind kind = HostType::Kind::K; \
  };
VELDRIN_HOST_KIND(bool, Boolean)
VELDRIN_HOST_KIND(char16_t, Char)
VELDRIN_HOST_KIND(std::int8_t, SByte)
VELDRIN_HOST_KIND(std::uint8_t, Byte)
VELDRIN_HOST_KIND(std::int16_t, Int16)
VELDRIN_HOST_KIND(std::uint16_t, UInt16)
VELDRIN_HOST_KIND(std::int32_t, Int32)
VELDRIN_HOST_KIND(std::uint32_t, UInt32)
VELDRIN_HOST_KIND(std::int64_t, Int64)
VELDRIN_HOST_KIND(std::uint64_t, UInt64)
VELDRIN_HOST_KIND(float, Single)
VELDRIN_HOST_KIND(double, Double)
VELDRIN_HOST_KIND(Decimal, Decimal)
VELDRIN_HOST_KIND(DateTime, DateTime)
VELDRIN_HOST_KIND(std::string, String)
VELDRIN_HOST_KIND(TimeSpan, TimeSpan)
VELDRIN_HOST_KIND(Guid, Guid)
VELDRIN_HOST_KIND(const HostType*, Type)
VELDRIN_HOST_KIND(HostValue, Object)
#undef VELDRIN_HOST_KIND
}  // namespace host_type_detail

template <class T>
const HostType* HostType::Of() {
  using U = std::remove_cvref_t<T>;
  if constexpr (host_type_detail::KindOf<U>::primitive) {
    return Of(host_type_detail::KindOf<U>::kind);
  } else if constexpr (host_type_detail::SharedOf<U>::is) {
    return Of<typename host_type_detail::SharedOf<U>::type>();
  } else {
    static const HostType* const type = ClassOf(typeid(U), typeid(U).name());
    return type;
  }
}

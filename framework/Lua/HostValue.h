// HostValue: one dynamically typed value as it crosses between the scripts and the host: nothing
// (null), one of the primitive kinds, a type, or a shared object of a registered host type (a host
// object, a handler, a container, a script function or table held for the host). The value's run-time
// type is `type()` (null for null). A plain value; copies share the object they hold. Main thread
// only for values holding script objects; others may travel freely.
// As<T>() answers the value only when it is exactly of T's kind and throws std::invalid_argument
// naming both types otherwise.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>

#include "framework/Common/DateTime.h"
#include "framework/Common/Decimal.h"
#include "framework/Common/Guid.h"
#include "framework/Common/TimeSpan.h"
#include "framework/Lua/HostType.h"

class HostValue {
 public:
  // Alternatives in the order of HostType::Kind (index = kind), the shared object last.
  using Storage = std::variant<std::monostate, bool, char16_t, std::int8_t, std::uint8_t, std::int16_t, std::uint16_t,
                               std::int32_t, std::uint32_t, std::int64_t, std::uint64_t, float, double, Decimal,
                               DateTime, std::string, TimeSpan, Guid, const HostType*, std::shared_ptr<void>>;

  HostValue() = default;
  template <class T>
  requires(host_type_detail::KindOf<T>::primitive && !std::is_same_v<T, HostValue>) HostValue(T v)
      : data_(std::move(v)), type_(HostType::Of<T>()) {  // NOLINT: implicit boxing
    if constexpr (std::is_same_v<T, const HostType*>) {
      if (!v) {
        data_ = std::monostate{};
        type_ = nullptr;
      }
    }
  }
  HostValue(const char* s) : HostValue(std::string(s)) {}  // NOLINT
  // A shared object of the given (class, container or handler) type; a null pointer gives null.
  HostValue(std::shared_ptr<void> object, const HostType* type)
      : data_(std::move(object)), type_(std::get<std::shared_ptr<void>>(data_) ? type : nullptr) {
    if (!type_) data_ = std::monostate{};
  }
  template <class T>
  static HostValue Object(std::shared_ptr<T> object) {
    return HostValue(std::static_pointer_cast<void>(std::move(object)), HostType::Of<T>());
  }

  bool IsNull() const { return type_ == nullptr; }
  const HostType* type() const { return type_; }
  const Storage& data() const { return data_; }

  template <class T>
  const T& As() const {
    if constexpr (std::is_same_v<T, std::shared_ptr<void>>) {
      if (auto* p = std::get_if<std::shared_ptr<void>>(&data_)) return *p;
    } else {
      if (type_ == HostType::Of<T>())
        if (auto* p = std::get_if<T>(&data_)) return *p;
    }
    throw std::invalid_argument(MismatchText(HostType::Of<T>()));
  }
  // Conversions used by typed handlers: T is a primitive kind, HostValue itself, or std::shared_ptr of
  // a host class.
  template <class T>
  static HostValue From(const T& v) {
    if constexpr (std::is_same_v<T, HostValue>) {
      return v;
    } else if constexpr (host_type_detail::SharedOf<T>::is) {
      return Object(v);
    } else {
      return HostValue(v);
    }
  }
  template <class T>
  T To() const {
    if constexpr (std::is_same_v<T, HostValue>) {
      return *this;
    } else if constexpr (host_type_detail::SharedOf<T>::is) {
      if (!IsNull() && type_ != HostType::Of<T>()) throw std::invalid_argument(MismatchText(HostType::Of<T>()));
      return ObjectAs<typename host_type_detail::SharedOf<T>::type>();
    } else {
      return As<T>();
    }
  }

  // The object held, cast to T, when the value's type is T's class; null otherwise.
  template <class T>
  std::shared_ptr<T> ObjectAs() const {
    if (type_ != HostType::Of<T>()) return nullptr;
    return std::static_pointer_cast<T>(std::get<std::shared_ptr<void>>(data_));
  }

  // The value as an element or argument of type `t`, the way a script value fits a host slot: the exact
  // type; a number for an integer kind when it is integral and in range; any number for Single, Double
  // and Decimal; anything for Object; null for a reference type. No result when it does not fit.
  static std::optional<HostValue> Fit(const HostValue& v, const HostType* t);
  // The default element of `t`: zero, false, the empty GUID, year 1, or null for reference types.
  static HostValue Default(const HostType* t);

  // "Object of type 'X' cannot be converted to type 'Y'."
  std::string MismatchText(const HostType* target) const;
  // Text form: empty for null, "True"/"False", numbers in shortest round-trip form, strings as they
  // are, types by name, objects by their type name.
  std::string ToString() const;
  // Value equality for primitives, identity for objects.
  bool operator==(const HostValue& o) const { return type_ == o.type_ && data_ == o.data_; }

 private:
  Storage data_;
  const HostType* type_ = nullptr;
};

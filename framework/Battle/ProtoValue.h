// ProtoValue: one field value crossing a field accessor (IFieldAccessor), held on the stack so that
// reading and writing fields by number allocates nothing.
// What it can hold:
//   nothing (the field is absent, or a reference field is null),
//   a 32-bit signed or unsigned integer,
//   an owned byte array or message (handed to SetValue, which takes it),
//   a borrowed byte array, message or list (answered by GetValue; it points into the message and is
//   valid while the message is).
// Reading it as a kind it does not hold fails with InvalidCastError
// "ExceptedType = <held kind>, TryGetType = <requested kind>".
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <variant>

#include "framework/Battle/ProtoErrors.h"
#include "framework/Battle/ProtoMessage.h"
#include "framework/Common/CustomDataStruct/ByteArray.h"

namespace battle {

class IProtoList;

class ProtoValue {
 public:
  using ByteArray = CustomDataStruct::ByteArray;

  ProtoValue() = default;
  ProtoValue(std::int32_t v) : value_(v) {}
  ProtoValue(std::uint32_t v) : value_(v) {}
  ProtoValue(ByteArray&& bytes) : value_(std::move(bytes)) {}
  ProtoValue(ByteArray* bytes) : value_(bytes) {}
  ProtoValue(std::unique_ptr<ProtoMessage>&& message) : value_(std::move(message)) {}
  template <class M>
  ProtoValue(std::unique_ptr<M>&& message) : value_(std::unique_ptr<ProtoMessage>(std::move(message))) {}
  ProtoValue(ProtoMessage* message) : value_(message) {}
  ProtoValue(IProtoList* list) : value_(list) {}

  ProtoValue(ProtoValue&&) noexcept = default;
  ProtoValue& operator=(ProtoValue&&) noexcept = default;

  bool HasValue() const { return !std::holds_alternative<std::monostate>(value_); }

  // The held value of kind T (one of std::int32_t, std::uint32_t, ByteArray, ByteArray*,
  // std::unique_ptr<ProtoMessage>, ProtoMessage*, IProtoList*); fails with InvalidCastError otherwise.
  template <class T>
  T& Value() {
    if (T* p = std::get_if<T>(&value_)) [[likely]]
      return *p;
    ThrowCast(value_.index(), Storage(std::in_place_type<T>).index());
  }
  template <class T>
  bool Holds() const {
    return std::holds_alternative<T>(value_);
  }

  // The name of the held kind ("none", "int", "uint", "ByteArray", "ByteArray&", "ProtoMessage",
  // "ProtoMessage&", "ProtoList&"); the integers carry the names that the value boxes
  // (CustomDataStruct::ValueObject) give them, so a mismatch reads the same wherever it is raised.
  const char* KindName() const { return KindName(value_.index()); }

 private:
  using Storage = std::variant<std::monostate, std::int32_t, std::uint32_t, ByteArray, ByteArray*,
                               std::unique_ptr<ProtoMessage>, ProtoMessage*, IProtoList*>;
  [[noreturn]] [[gnu::noinline]] static void ThrowCast(std::size_t held, std::size_t wanted) {
    throw InvalidCastError("ExceptedType = <" + std::string(KindName(held)) + ">, TryGetType = <" +
                           std::string(KindName(wanted)) + ">");
  }
  static const char* KindName(std::size_t index) {
    static constexpr const char* names[] = {"none",       "int",          "uint",          "ByteArray",
                                            "ByteArray&", "ProtoMessage", "ProtoMessage&", "ProtoList&"};
    return names[index];
  }

  Storage value_;
};

}  // namespace battle

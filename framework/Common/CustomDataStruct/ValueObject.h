// ValueObject: a pooled box that carries one value through a generic object interface without a fresh
// allocation per value. "object" is std::any here; a box travels inside one as a ValueObject*.
// Get(value) takes a box from the box queue (or makes one) and a holder TypeObj<T> from its ObjPool;
// Release() gives the holder back and puts the box back into the queue. Value<T>() reads the value and
// fails with InvalidCastException when T is not the held type.
// Value kinds (value types): bool, byte, sbyte, char (char32_t), short, ushort, int, uint, long, ulong,
// float, double, Decimal, DateTime, TimeSpan, Guid; anything else is boxed as "object".
// Ownership: a taken box belongs to the taker until it calls Release() exactly once; a second Release of
// a box already in the queue is ignored. Cleanup() deletes the free boxes (taken ones stay valid).
// Thread-safe: the box queue has its own lock; one thread at a time uses one box.
#pragma once

#include <any>
#include <cstdint>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <string>
#include <typeindex>

#include "framework/Common/CompositeFormat.h"
#include "framework/Common/CustomDataStruct/IRelease.h"
#include "framework/Common/CustomDataStruct/ObjPool.h"
#include "framework/Common/CustomDataStruct/TypeName.h"
#include "framework/Common/CustomDataStruct/TypeObj.h"

namespace CustomDataStruct {

class InvalidCastException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ValueObject : public IRelease {
 public:
  template <class T>
  static ValueObject* Get(T value) {
    TypeObj<T>* holder = ObjPool<TypeObj<T>>::Get();
    holder->value = std::move(value);
    ValueObject* box = TakeBox();
    box->mObjType = typeid(T);
    box->mObjTypeInfo = &typeid(T);
    box->mTypeObj = holder;
    box->mTypeObjRaw = holder;
    box->mTypeObjHolder = &ObjPool<TypeObj<T>>::Instance();
    return box;
  }
  // Dispatches on the run-time type: each value kind goes to Get<kind>, anything else to Get<object>.
  static ValueObject* Get(const std::any& valueObj);
  // A box for a value kind (as Get), otherwise the object itself.
  static std::any TryGet(const std::any& valueObj);
  // Whether the object holds one of the value kinds.
  static bool IsValueKind(const std::any& obj);

  template <class T>
  T Value() const {
    if (!mTypeObj || mObjType != std::type_index(typeid(T))) {
      throw InvalidCastException(
          veldrin::FormatWith("ExceptedType = <{0}>, TryGetType = <{1}>", TypeNameOf(*mObjTypeInfo), TypeName<T>()));
    }
    return static_cast<const TypeObj<T>*>(mTypeObj)->value;
  }

  // The value of an object holding T; or of a box, which is then released (also when the read fails).
  template <class T>
  static T Value(const std::any& obj) {
    if (obj.type() == typeid(T)) return std::any_cast<T>(obj);
    if (obj.type() == typeid(ValueObject*)) {
      ValueObject* box = std::any_cast<ValueObject*>(obj);
      struct ReleaseAfter {
        ValueObject* b;
        ~ReleaseAfter() { b->Release(); }
      } release{box};
      return box->Value<T>();
    }
    throw InvalidCastException(veldrin::FormatWith("ExceptedType = <{0}>, ObjectType = <{1}>",
                                                   DemangledName(typeid(ValueObject)), TypeNameOf(obj.type())));
  }

  // The held value as a fresh boxed object; InvalidCastException when no holder is set.
  std::any ToObject() const;
  // Empty for empty; for a box, its value (and the box is released); anything else unchanged.
  static std::any ToObject(const std::any& obj);

  // The held type (void when the box is free).
  std::type_index ValueType() const { return mObjType; }

  void Release() override;
  void Dispose() { Release(); }

  // Deletes every free box.
  static void Cleanup();
  // Free boxes now (diagnostics and tests).
  static int FreeCount();

 private:
  ValueObject() = default;
  static ValueObject* TakeBox();

  std::type_index mObjType = typeid(void);
  const std::type_info* mObjTypeInfo = &typeid(void);
  TypeObjBase* mTypeObj = nullptr;
  void* mTypeObjRaw = nullptr;  // the holder as its own type, for its pool
  ObjPoolBase* mTypeObjHolder = nullptr;
  bool mInPool = false;
};

}  // namespace CustomDataStruct

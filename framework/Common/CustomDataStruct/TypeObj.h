// TypeObjBase / TypeObj<T>: the pooled holders that carry a ValueObject's value. ObjectValue() answers
// the held value as a fresh boxed object (std::any); Release() resets the value to T's default.
// Holders come from ObjPool<TypeObj<T>>. One thread at a time per holder.
#pragma once

#include <any>

#include "framework/Common/CustomDataStruct/IRelease.h"

namespace CustomDataStruct {

class TypeObjBase : public IRelease {
 public:
  virtual std::any ObjectValue() const = 0;
};

template <class T>
class TypeObj : public TypeObjBase {
 public:
  std::any ObjectValue() const override {
    if constexpr (std::is_same_v<T, std::any>) {
      return value;
    } else {
      return std::any(value);
    }
  }
  void Release() override { value = T(); }

  T value{};
};

}  // namespace CustomDataStruct

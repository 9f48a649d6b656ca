// ProtoList<T>: the list behind a repeated message field. It is created with its message and never
// replaced; decoding appends to it and clearing empties it (its storage is kept, so a pooled message
// refills its list without allocating). It owns its elements.
// IProtoList is the type-erased view the codec uses to walk and fill any list.
// Not thread-safe: the list belongs to its message's tree.
#pragma once

#include <cstddef>
#include <memory>
#include <typeinfo>
#include <vector>

#include "framework/Battle/ProtoErrors.h"
#include "framework/Battle/ProtoMessage.h"

namespace battle {

class IProtoList {
 public:
  virtual ~IProtoList() = default;
  virtual std::size_t Count() const = 0;
  virtual ProtoMessage* At(std::size_t i) const = 0;
  // Appends an element of the list's type; fails with InvalidCastError (leaving `element` with the
  // caller) when it is of another type.
  virtual void AddMessage(std::unique_ptr<ProtoMessage>& element) = 0;
  virtual const std::type_info& elementType() const = 0;
};

template <class T>
class ProtoList final : public IProtoList {
 public:
  using Storage = std::vector<std::unique_ptr<T>>;

  std::size_t Count() const override { return items_.size(); }
  ProtoMessage* At(std::size_t i) const override { return items_[i].get(); }
  void AddMessage(std::unique_ptr<ProtoMessage>& element) override;
  const std::type_info& elementType() const override { return typeid(T); }

  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  T* operator[](std::size_t i) const { return items_[i].get(); }
  void Add(std::unique_ptr<T> element) { items_.push_back(std::move(element)); }
  // Removes every element without freeing the list's storage; the elements are freed.
  void Clear() { items_.clear(); }
  // The elements themselves, for moving them out (recycling) or iterating.
  Storage& items() { return items_; }
  const Storage& items() const { return items_; }
  typename Storage::const_iterator begin() const { return items_.begin(); }
  typename Storage::const_iterator end() const { return items_.end(); }

 private:
  Storage items_;
};

template <class T>
void ProtoList<T>::AddMessage(std::unique_ptr<ProtoMessage>& element) {
  if (!element) throw ArgumentNullError("element");
  if (!SameType(DynamicType(*element), typeid(T)))
    throw InvalidCastError("a list of one message type was given another");
  items_.emplace_back(static_cast<T*>(element.release()));
}

}  // namespace battle

// HostList: a growable list whose elements are all of one element type, reached by the scripts through
// the untyped list operations (XLuaHelper.CreateListInstance). Elements are checked on the way in: a
// value that does not fit the element type (HostValue::Fit) is refused with std::invalid_argument,
// and indices out of range throw std::out_of_range; the list is then unchanged. Main thread only.
#pragma once

#include <vector>

#include "framework/Lua/HostValue.h"

class HostList {
 public:
  explicit HostList(const HostType* itemType) : type_(HostType::ListOf(itemType)) {}

  const HostType* type() const { return type_; }
  const HostType* itemType() const { return type_->Arguments()[0]; }
  int Count() const { return static_cast<int>(items_.size()); }
  // Answers the index of the new element.
  int Add(const HostValue& v);
  void Insert(int index, const HostValue& v);
  const HostValue& Get(int index) const;
  void Set(int index, const HostValue& v);
  bool Contains(const HostValue& v) const { return IndexOf(v) >= 0; }
  int IndexOf(const HostValue& v) const;
  // Removes the first equal element; false when there is none.
  bool Remove(const HostValue& v);
  void RemoveAt(int index);
  void Clear() { items_.clear(); }
  const std::vector<HostValue>& items() const { return items_; }

  // Checks and converts one element for a collection of `itemType`.
  static HostValue Admit(const HostValue& v, const HostType* itemType);

 private:
  void CheckIndex(int index, int limit) const;
  const HostType* type_;
  std::vector<HostValue> items_;
};

// HostArray: a fixed-length array of one element type, every element starting as the type's default
// (XLuaHelper.CreateArrayInstance). Elements are checked on the way in like HostList's; an index
// outside 0..Length-1 throws std::out_of_range. Main thread only.
#pragma once

#include <vector>

#include "framework/Lua/HostValue.h"

class HostArray {
 public:
  // A negative length throws std::invalid_argument.
  HostArray(const HostType* itemType, int length);

  const HostType* type() const { return type_; }
  const HostType* itemType() const { return type_->Arguments()[0]; }
  int Length() const { return static_cast<int>(items_.size()); }
  const HostValue& Get(int index) const;
  void Set(int index, const HostValue& v);
  const std::vector<HostValue>& items() const { return items_; }

 private:
  void CheckIndex(int index) const;
  const HostType* type_;
  std::vector<HostValue> items_;
};

/*
 * Keeps a fixed block of values of one element type: slots start at HostValue::Default and later
 * writes pass through HostList::Admit.
 */
#include "framework/Lua/HostArray.h"

#include "framework/Lua/HostList.h"

HostArray::HostArray(const HostType* itemType, int length) : type_(HostType::ArrayOf(itemType)) {
  // Checked before the cast, since -1 as std::size_t would ask for an enormous array.
  if (length < 0) throw std::invalid_argument("Arithmetic operation resulted in an overflow.");
  items_.assign(static_cast<std::size_t>(length), HostValue::Default(itemType));
}

void HostArray::CheckIndex(int index) const {
  if (index < 0 || index >= Length()) throw std::out_of_range("Index was outside the bounds of the array.");
}

const HostValue& HostArray::Get(int index) const {
  CheckIndex(index);
  return items_[index];
}

void HostArray::Set(int index, const HostValue& v) {
  CheckIndex(index);
  items_[index] = HostList::Admit(v, itemType());
}

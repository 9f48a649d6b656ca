/*
 * Holds converted elements in a vector and supplies Admit, the entry check that HostArray and
 * HostDictionary share. Methods that take an index check it first, then convert, and change the
 * vector last, so a failed check leaves the list as it was. Searches convert the value too, but
 * report a misfit as not found.
 */
#include "framework/Lua/HostList.h"

#include <algorithm>

HostValue HostList::Admit(const HostValue& v, const HostType* itemType) {
  if (auto fit = HostValue::Fit(v, itemType)) return *fit;
  throw std::invalid_argument("The value \"" + v.ToString() + "\" is not of type \"" + itemType->Name() +
                              "\" and cannot be used in this generic collection.");
}

void HostList::CheckIndex(int index, int limit) const {
  if (index < 0 || index >= limit)
    throw std::out_of_range("Index was out of range. Must be non-negative and less than the size of the collection.");
}

int HostList::Add(const HostValue& v) {
  items_.push_back(Admit(v, itemType()));
  return Count() - 1;
}

void HostList::Insert(int index, const HostValue& v) {
  // One past the end is allowed here: with 3 elements, index 3 appends and 4 throws.
  CheckIndex(index, Count() + 1);
  HostValue x = Admit(v, itemType());
  items_.insert(items_.begin() + index, std::move(x));
}

const HostValue& HostList::Get(int index) const {
  CheckIndex(index, Count());
  return items_[index];
}

void HostList::Set(int index, const HostValue& v) {
  CheckIndex(index, Count());
  items_[index] = Admit(v, itemType());
}

int HostList::IndexOf(const HostValue& v) const {
  // Equality includes the type, so in a Single list the Int64 3 must become 3.0f before it can
  // match.
  auto fit = HostValue::Fit(v, itemType());
  if (!fit) return -1;
  auto it = std::find(items_.begin(), items_.end(), *fit);
  return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

bool HostList::Remove(const HostValue& v) {
  const int i = IndexOf(v);
  if (i < 0) return false;
  items_.erase(items_.begin() + i);
  return true;
}

void HostList::RemoveAt(int index) {
  CheckIndex(index, Count());
  items_.erase(items_.begin() + index);
}

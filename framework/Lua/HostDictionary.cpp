/*
 * Stores pairs in a vector and finds a key by scanning it, so lookup time grows with the entry
 * count. Keys are converted to the key type both when stored and when sought, because HostValue
 * equality compares types as well as contents. Add and Set throw on a null or misfit key, while
 * TryGetValue and Remove treat it as absent.
 */
#include "framework/Lua/HostDictionary.h"

#include <algorithm>

#include "framework/Lua/HostList.h"

HostValue HostDictionary::Key(const HostValue& key) const {
  if (key.IsNull()) throw std::invalid_argument("Value cannot be null. (Parameter 'key')");
  return HostList::Admit(key, keyType());
}

std::vector<std::pair<HostValue, HostValue>>::const_iterator HostDictionary::FindKey(const HostValue& key) const {
  return std::find_if(items_.begin(), items_.end(), [&](const auto& kv) { return kv.first == key; });
}

void HostDictionary::Add(const HostValue& key, const HostValue& value) {
  HostValue k = Key(key);
  if (FindKey(k) != items_.end())
    throw std::invalid_argument("An item with the same key has already been added. Key: " + k.ToString());
  HostValue v = HostList::Admit(value, valueType());
  items_.emplace_back(std::move(k), std::move(v));
}

void HostDictionary::Set(const HostValue& key, const HostValue& value) {
  HostValue k = Key(key);
  // Both conversions finish before the entries are touched, so a refused value changes nothing.
  HostValue v = HostList::Admit(value, valueType());
  auto it = FindKey(k);
  if (it == items_.end()) {
    items_.emplace_back(std::move(k), std::move(v));
  } else {
    // FindKey yields a const iterator, so the slot is reached by position; the entry keeps its
    // place in the order.
    items_[it - items_.begin()].second = std::move(v);
  }
}

const HostValue* HostDictionary::TryGetValue(const HostValue& key) const {
  if (key.IsNull()) return nullptr;
  // With Int32 keys, the Int64 5 becomes Int32 5 and can match; 5.5 has no fit and counts as
  // absent.
  auto fit = HostValue::Fit(key, keyType());
  if (!fit) return nullptr;
  auto it = FindKey(*fit);
  return it == items_.end() ? nullptr : &it->second;
}

const HostValue& HostDictionary::Get(const HostValue& key) const {
  const HostValue* v = TryGetValue(key);
  if (!v) throw std::out_of_range("The given key '" + key.ToString() + "' was not present in the dictionary.");
  return *v;
}

bool HostDictionary::Remove(const HostValue& key) {
  if (key.IsNull()) return false;
  auto fit = HostValue::Fit(key, keyType());
  if (!fit) return false;
  auto it = FindKey(*fit);
  if (it == items_.end()) return false;
  items_.erase(it);
  return true;
}

// HostDictionary: a map from keys of one type to values of another, in insertion order, reached by the
// scripts through the untyped dictionary operations (XLuaHelper.CreateDictionaryInstance; also the
// messenger's event-name-to-handler-type map). Keys and values are checked on the way in like HostList's;
// a null key, a duplicate Add or a missing key on Get throw (std::invalid_argument, std::out_of_range)
// and leave the dictionary unchanged. Main thread only.
#pragma once

#include <utility>
#include <vector>

#include "framework/Lua/HostValue.h"

class HostDictionary {
 public:
  HostDictionary(const HostType* keyType, const HostType* valueType)
      : type_(HostType::DictionaryOf(keyType, valueType)) {}

  const HostType* type() const { return type_; }
  const HostType* keyType() const { return type_->Arguments()[0]; }
  const HostType* valueType() const { return type_->Arguments()[1]; }
  int Count() const { return static_cast<int>(items_.size()); }
  void Add(const HostValue& key, const HostValue& value);
  // Adds or replaces.
  void Set(const HostValue& key, const HostValue& value);
  const HostValue& Get(const HostValue& key) const;
  // Null when absent.
  const HostValue* TryGetValue(const HostValue& key) const;
  bool ContainsKey(const HostValue& key) const { return TryGetValue(key) != nullptr; }
  bool Remove(const HostValue& key);
  void Clear() { items_.clear(); }
  const std::vector<std::pair<HostValue, HostValue>>& items() const { return items_; }

 private:
  HostValue Key(const HostValue& key) const;
  std::vector<std::pair<HostValue, HostValue>>::const_iterator FindKey(const HostValue& key) const;
  const HostType* type_;
  std::vector<std::pair<HostValue, HostValue>> items_;
};

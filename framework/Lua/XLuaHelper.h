// XLuaHelper: what scripts cannot name by themselves: generic lists, dictionaries and arrays by
// element type, the Callback and action types for a list of parameter types, handlers bound to a host
// method by name, and AddMissingComponent.
// Type selection: Callback for 0 to 3 parameter types, actions for 0, 1, 2 or 4; other counts throw
// std::invalid_argument naming the count. Binding by name searches the methods of the host type: every
// member exported to scripts (a handler calls it through the script environment, hot fixes included)
// and any a type added itself (HostType::AddMethod): by name alone when no parameter types are given
// (a name several methods share is ambiguous), else by name and exact parameter types (a member that
// converts its own arguments takes any); a target binds its own run-time type's instance methods, a
// type its static methods. Every failure throws
// std::invalid_argument, which reaches the calling script as a Lua error. Stateless; main thread only.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "framework/Lua/Callback.h"
#include "framework/Lua/HostArray.h"
#include "framework/Lua/HostDictionary.h"
#include "framework/Lua/HostList.h"

class XLuaHelper {
 public:
  using Types = std::span<const HostType* const>;
  // Picks a handler type for a list of parameter types.
  using MakeGenericDelegateType = std::function<const HostType*(Types)>;

  static const HostType* MakeGenericListType(const HostType* itemType) { return HostType::ListOf(itemType); }
  static std::shared_ptr<HostList> CreateListInstance(const HostType* itemType);
  static const HostType* MakeGenericDictionaryType(const HostType* keyType, const HostType* valueType) {
    return HostType::DictionaryOf(keyType, valueType);
  }
  static std::shared_ptr<HostDictionary> CreateDictionaryInstance(const HostType* keyType, const HostType* valueType);
  // Longest array a script may ask for (a build setting, 16,777,216 by default).
  static const long long MAX_ARRAY_LENGTH;
  // An array of itemCount default elements; a length above MAX_ARRAY_LENGTH throws std::length_error
  // before anything is allocated.
  static std::shared_ptr<HostArray> CreateArrayInstance(const HostType* itemType, int itemCount);
  static const HostType* MakeGenericActionType(Types paramTypes);
  static const HostType* MakeGenericCallbackType(Types paramTypes);

  static DelegatePtr CreateActionDelegate(const HostType* type, const std::string& methodName, Types paramTypes = {});
  static DelegatePtr CreateActionDelegate(const HostValue& target, const std::string& methodName,
                                          Types paramTypes = {});
  static DelegatePtr CreateCallbackDelegate(const HostType* type, const std::string& methodName, Types paramTypes = {});
  static DelegatePtr CreateCallbackDelegate(const HostValue& target, const std::string& methodName,
                                            Types paramTypes = {});

  // The component of type cmpType on go, or a new one added (by its registered component name).
  // Throws std::invalid_argument when go is null or the type is no component type.
  static engine::Component* AddMissingComponent(engine::GameObject* go, const HostType* cmpType);

 private:
  static DelegatePtr InnerCreateDelegate(const MakeGenericDelegateType& make, const HostType* type,
                                         const HostValue& target, const std::string& methodName, Types paramTypes);
};

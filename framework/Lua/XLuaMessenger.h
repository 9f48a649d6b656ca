// XLuaMessenger: the messenger as the scripts use it. Scripts register which handler type each event
// name uses (MessageNameTypeMap: event name -> Callback type), wrap their functions as handlers of that
// type (CreateDelegate), add and remove them, and broadcast one to three script values, which CastType
// converts to the handler's parameter types first.
// CreateDelegate answers null (and logs) for an unregistered name; Broadcast logs a failed conversion
// or call and then throws Messenger::BroadcastException. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "framework/Lua/Callback.h"
#include "framework/Lua/HostDictionary.h"
#include "framework/Lua/ScriptFunction.h"

class XLuaMessenger {
 public:
  // Created empty on first use (keys String, values Type); never cleaned by the framework.
  static const std::shared_ptr<HostDictionary>& MessageNameTypeMap();
  // Replaces the map; it must map String to Type (std::invalid_argument otherwise).
  static void set_MessageNameTypeMap(std::shared_ptr<HostDictionary> map);

  static DelegatePtr CreateDelegate(const std::string& eventType, std::shared_ptr<const ScriptFunction> func);
  static void AddListener(const std::string& eventType, const DelegatePtr& handler);
  static void RemoveListener(const std::string& eventType, const DelegatePtr& handler);
  static void Broadcast(const std::string& eventType, const HostValue& arg1);
  static void Broadcast(const std::string& eventType, const HostValue& arg1, const HostValue& arg2);
  static void Broadcast(const std::string& eventType, const HostValue& arg1, const HostValue& arg2,
                        const HostValue& arg3);
  // One script value as a value of `type`; on failure logs and answers the value unchanged.
  static HostValue CastType(const HostType* type, const HostValue& valueObj);

 private:
  static void BroadcastN(const std::string& eventType, std::span<const HostValue> args);
};

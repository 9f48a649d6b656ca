/*
 * Calls from scripts all pass through Call, which looks up the current activity each time and
 * forwards the method name and parameters. The typed variants then unwrap the answer by its exact
 * type, without converting between kinds.
 */
#include "framework/GameChannel/AndroidSDKHelper.h"

#include <optional>

#include "engine/platform/Platform.h"

namespace GameChannel {

namespace {

std::optional<engine::platform::BridgeValue> Call(const std::string& methodName, const ParamList& param) {
  engine::platform::AndroidActivity* activity = engine::platform::Platform::CurrentActivity();
  if (activity == nullptr) return std::nullopt;
  return activity->Call(methodName, param);
}

}  // namespace

void AndroidSDKHelper::FuncCall(const std::string& methodName, const ParamList& param) { Call(methodName, param); }

bool AndroidSDKHelper::FuncCallBool(const std::string& methodName, const ParamList& param) {
  auto v = Call(methodName, param);
  // The optional is tested first, since an empty one must not be dereferenced.
  const bool* b = v ? std::get_if<bool>(&*v) : nullptr;
  return b != nullptr && *b;
}

int AndroidSDKHelper::FuncCallInt(const std::string& methodName, const ParamList& param) {
  auto v = Call(methodName, param);
  const std::int64_t* i = v ? std::get_if<std::int64_t>(&*v) : nullptr;
  // Integers arrive as 64-bit values and are narrowed to their low 32 bits: 4294967297 gives 1.
  return i != nullptr ? static_cast<int>(*i) : 0;
}

std::string AndroidSDKHelper::FuncCallString(const std::string& methodName, const ParamList& param) {
  auto v = Call(methodName, param);
  const std::string* s = v ? std::get_if<std::string>(&*v) : nullptr;
  return s != nullptr ? *s : std::string();
}

}  // namespace GameChannel

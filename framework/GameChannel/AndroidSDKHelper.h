// AndroidSDKHelper: calls named methods on the current Android activity, for the game scripts. Without
// an activity (always so on desktop), or when the call answers nothing of the asked kind, the answer is
// nothing, false, 0 or "". Main thread only.
#pragma once

#include <string>

#include "framework/GameChannel/BaseChannel.h"

namespace GameChannel {

class AndroidSDKHelper {
 public:
  static void FuncCall(const std::string& methodName, const ParamList& param);
  static bool FuncCallBool(const std::string& methodName, const ParamList& param);
  static int FuncCallInt(const std::string& methodName, const ParamList& param);
  static std::string FuncCallString(const std::string& methodName, const ParamList& param);
};

}  // namespace GameChannel

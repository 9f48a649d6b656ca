// AndroidActivity: the current Android activity, on which named instance methods are called. A desktop
// build has none (Platform::CurrentActivity() answers null); the fake platform can provide one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace engine::platform {

using BridgeValue = std::variant<std::monostate, bool, std::int64_t, double, std::string>;

class AndroidActivity {
 public:
  virtual ~AndroidActivity() = default;
  // Calls `method` with `params`; nullopt when the activity has no such method.
  virtual std::optional<BridgeValue> Call(const std::string& method, const std::vector<BridgeValue>& params) = 0;
};

}  // namespace engine::platform

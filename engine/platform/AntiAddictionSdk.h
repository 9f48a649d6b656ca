// AntiAddictionSdk: the store's play-time rules for minors, as the framework sees it.
//
// Init hands over the options and two callbacks; from then on the SDK reports codes (500 identity
// through, 1000 logged out, 1001 switch account, 1030 play time or night rule ends play, 1095 alert tip,
// 9002 real-name step cancelled) through onCode, and failures of its own through onError, always on the
// main thread. StartUp runs the identity check for a user; EnterGame / LeaveGame start and stop the
// play-time accounting.
#pragma once

#include <functional>
#include <string>

namespace engine::platform {

struct AntiAddictionOptions {
  std::string gameId;
  bool useTimeLimit = false;
  bool usePaymentLimit = false;
  bool showSwitchAccount = false;
};

class AntiAddictionSdk {
 public:
  virtual ~AntiAddictionSdk() = default;
  virtual void Init(const AntiAddictionOptions& options, std::function<void(int code)> onCode,
                    std::function<void(const std::string& error)> onError) = 0;
  virtual void StartUp(bool useTapLogin, const std::string& userIdentifier) = 0;
  virtual void EnterGame() = 0;
  virtual void LeaveGame() = 0;
};

}  // namespace engine::platform

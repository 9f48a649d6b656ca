// FangchenMi: the store login the update driver starts: no account switching, play-time and payment
// limits on. A player who cancels the real-name step (9002) cannot play: the application quits.
// Start it with FangchenMi::Create(client id, useTapIdentityLogin); nothing needs to keep the answer.
#pragma once

#include <memory>
#include <string>

#include "framework/GameChannel/LoginWithAntiAddictionBase.h"

namespace GameChannel {

class FangchenMi : public LoginWithAntiAddictionBase {
 public:
  static std::shared_ptr<FangchenMi> Create(const std::string& clientID, bool useTapIdentityLogin);

 protected:
  FangchenMi(const std::string& clientID, bool useTapIdentityLogin)
      : LoginWithAntiAddictionBase(clientID, useTapIdentityLogin, false, true, true) {}

  void OnIdentityLogin() override;
  void OnTimeOut() override;
  void OnIdentityLogout() override;
  void OnIdentityWriteCancel() override;
};

}  // namespace GameChannel

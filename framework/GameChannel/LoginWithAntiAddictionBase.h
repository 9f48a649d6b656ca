// LoginWithAntiAddictionBase: the store login with play-time limits that runs before the Lua game starts.
//
// Creating one (through a subclass's Create) initialises the login and anti-addiction SDKs and starts
// the login routine: the cached access token, else the interactive login; the user profile (its open id
// becomes _userIdentifier and ChannelManager.taptapToken); the identity start-up for that user; then the
// Lua game (XLuaManager::StartGame, once), the per-scene cache cleanup (Helper::Startup) and the removal
// of the notice dialog (the hook set with SetNoticeDialogRemover; without one, the singleton on the
// scene object "UINoticeTip" runs its DestroySelf, so the dialog's Dispose removes its window too).
// A failed interactive login asks the application to quit and ends the routine: nothing after it runs,
// so the game never starts on a failed login. A failure from the profile on ends the routine with the
// game unstarted; nothing is retried. Failures are logged through Logger::LogError; the access token
// never is.
//
// The object keeps itself alive through the callbacks it hands to the SDKs; the shared_ptr Create
// answers may be dropped. Codes from the anti-addiction SDK: 500 OnIdentityLogin, 1000
// OnIdentityLogout, 1030 OnTimeOut, 9002 OnIdentityWriteCancel, anything else nothing.
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/platform/LoginSdk.h"

namespace GameChannel {

class LoginWithAntiAddictionBase : public std::enable_shared_from_this<LoginWithAntiAddictionBase> {
 public:
  enum class State { SetUp, CachedToken, InteractiveLogin, Profile, IdentityStarted, Failed };

  virtual ~LoginWithAntiAddictionBase() = default;
  LoginWithAntiAddictionBase(const LoginWithAntiAddictionBase&) = delete;
  LoginWithAntiAddictionBase& operator=(const LoginWithAntiAddictionBase&) = delete;

  // How the notice dialog is removed once the game has started (the update driver sets it).
  static void SetNoticeDialogRemover(std::function<void()> remover);

  State state() const { return state_; }
  bool gameStarted() const { return gameStarted_; }
  const std::string& userIdentifier() const { return _userIdentifier; }
  // The latest code from the anti-addiction SDK (0 before the first): 500 playing, 1030 play ended, ...
  int lastCode() const { return lastCode_; }

 protected:
  LoginWithAntiAddictionBase(std::string clientID, bool useTapIdentityLogin, bool showSwitchAccount, bool useTimeLimit,
                             bool usePaymentLimit);
  // SDK set-up and the start of the login routine; run by Create once the object is owned.
  void Begin();

  virtual void OnIdentityLogin();
  virtual void OnTimeOut();
  virtual void OnIdentityLogout();
  virtual void OnIdentityWriteCancel();

  std::string _clientID;
  bool _showSwitchAccount;
  bool _useTimeLimit;
  bool _usePaymentLimit;
  bool _useTapIdentityLogin;
  std::string _userIdentifier;
  engine::platform::AccessToken _tapAccessToken;

 private:
  void OnCode(int code);
  void GotToken(const engine::platform::AccessToken& token);
  void GotProfile(const engine::platform::UserProfile& profile);
  void Fail(const std::string& why);
  State state_ = State::SetUp;
  bool gameStarted_ = false;
  int lastCode_ = 0;
};

}  // namespace GameChannel

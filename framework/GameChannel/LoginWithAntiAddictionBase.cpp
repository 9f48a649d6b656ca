/*
 * Runs the store login as a chain of SDK callbacks and starts the Lua game once the user's profile
 * has arrived. Begin tries the cached token, then the interactive login; both lead to GotToken,
 * which fetches the profile for GotProfile. state_ records the step reached, and Fail ends the
 * chain. Separately, OnCode hands anti-addiction codes to virtual handlers, which FangchenMi
 * forwards to the base, adding a quit when the real-name step is cancelled. The object must be
 * owned by a shared_ptr before Begin runs.
 */
#include "framework/GameChannel/LoginWithAntiAddictionBase.h"

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/platform/Platform.h"
#include "framework/Common/CustomDataStruct/Helper.h"
#include "framework/Common/Logger.h"
#include "framework/Common/MonoSingleton.h"
#include "framework/GameChannel/ChannelManager.h"
#include "framework/GameChannel/FangchenMi.h"
#include "framework/GameChannel/TapAntiCode.h"
#include "framework/Lua/XLuaManager.h"

namespace GameChannel {

namespace {

using engine::platform::Platform;

// One remover serves every login. As a function-local static it is built on first use, so setting
// it does not depend on the initialisation order of other files.
std::function<void()>& NoticeDialogRemover() {
  static std::function<void()> remover;
  return remover;
}

}  // namespace

// Replaces any earlier remover; an empty function brings back the lookup of "UINoticeTip" in
// GotProfile.
void LoginWithAntiAddictionBase::SetNoticeDialogRemover(std::function<void()> remover) {
  NoticeDialogRemover() = std::move(remover);
}

LoginWithAntiAddictionBase::LoginWithAntiAddictionBase(std::string clientID, bool useTapIdentityLogin,
                                                       bool showSwitchAccount, bool useTimeLimit, bool usePaymentLimit)
    : _clientID(std::move(clientID)),
      _showSwitchAccount(showSwitchAccount),
      _useTimeLimit(useTimeLimit),
      _usePaymentLimit(usePaymentLimit),
      _useTapIdentityLogin(useTapIdentityLogin) {}

void LoginWithAntiAddictionBase::Begin() {
  // Throws std::bad_weak_ptr when no shared_ptr owns the object, which is why the constructor
  // cannot do this work.
  auto self = shared_from_this();
  Platform::Login().Init(_clientID);
  // The SDK holds these callbacks, and through them this object, until it is initialised anew.
  Platform::AntiAddiction().Init(
      {_clientID, _useTimeLimit, _usePaymentLimit, _showSwitchAccount}, [self](int code) { self->OnCode(code); },
      [](const std::string&) {});

  // Set before the request, so that a callback running inside the call is not overwritten with an
  // earlier state.
  state_ = State::CachedToken;
  Platform::Login().GetCachedToken([self](std::optional<engine::platform::AccessToken> token, const std::string&) {
    if (token) return self->GotToken(*token);
    self->state_ = State::InteractiveLogin;
    Platform::Login().Login([self](std::optional<engine::platform::AccessToken> fresh, const std::string& error) {
      if (fresh) return self->GotToken(*fresh);
      self->Fail("store login: " + error + "; quitting");
      engine::Application::Quit();
    });
  });
}

void LoginWithAntiAddictionBase::GotToken(const engine::platform::AccessToken& token) {
  _tapAccessToken = token;
  state_ = State::Profile;
  auto self = shared_from_this();
  Platform::Login().GetProfile(_tapAccessToken,
                               [self](std::optional<engine::platform::UserProfile> profile, const std::string& error) {
                                 // Unlike a failed interactive login, this leaves the application
                                 // running.
                                 if (!profile) return self->Fail("store login: " + error + "; the game does not start");
                                 self->GotProfile(*profile);
                               });
}

void LoginWithAntiAddictionBase::GotProfile(const engine::platform::UserProfile& profile) {
  // Stored first, because StartUp needs it now and the logout and cancel handlers use it again
  // later.
  _userIdentifier = profile.openid;
  Platform::AntiAddiction().StartUp(_useTapIdentityLogin, _userIdentifier);
  state_ = State::IdentityStarted;
  try {
    // This is the open id, not the access token. It is set before StartGame so that scripts find
    // it from their first line.
    ChannelManager::Instance()->taptapToken = _userIdentifier;
    gameStarted_ = true;
    XLuaManager::Instance()->StartGame();
    CustomDataStruct::Helper::Startup();
    // A registered remover takes precedence; the scene is searched only without one, and a missing
    // dialog is no error.
    if (NoticeDialogRemover()) {
      NoticeDialogRemover()();
    } else if (engine::GameObject* dialog = engine::GameObject::Find("UINoticeTip")) {
      // Through the dialog's own tear-down, which destroys its window too; a bare object just goes.
      if (auto* tip = dialog->GetComponent<veldrin::SingletonBehaviour>()) {
        tip->DestroySelf();
      } else {
        engine::Object::Destroy(dialog);
      }
    }
  } catch (const std::exception& e) {
    // Standard exceptions from any step of the try block, the dialog removal included, end here
    // and do not reach the SDK that made the callback.
    Fail(std::string("store login: starting the game failed: ") + e.what());
  }
}

void LoginWithAntiAddictionBase::Fail(const std::string& why) {
  state_ = State::Failed;
  VELDRIN_LOG(why);
  Logger::LogError(why);
}

void LoginWithAntiAddictionBase::OnCode(int code) {
  // Recorded before the dispatch, so handlers already see it, and codes without a handler are kept
  // too.
  lastCode_ = code;
  switch (static_cast<TapAntiCode>(code)) {
    case TapAntiCode::CALLBACK_CODE_LOGIN_SUCCESS:
      return OnIdentityLogin();
    case TapAntiCode::CALLBACK_CODE_LOGOUT:
      return OnIdentityLogout();
    case TapAntiCode::CALLBACK_CODE_NIGHT_STRICT:
      return OnTimeOut();
    case TapAntiCode::CALLBACK_CODE_REAL_NAME_STOP:
      return OnIdentityWriteCancel();
    default:
      return;
  }
}

void LoginWithAntiAddictionBase::OnIdentityLogin() { Platform::AntiAddiction().EnterGame(); }
void LoginWithAntiAddictionBase::OnTimeOut() { Platform::AntiAddiction().LeaveGame(); }
// Starts the identity check again for the same user; the store login is not repeated.
void LoginWithAntiAddictionBase::OnIdentityLogout() {
  Platform::AntiAddiction().StartUp(_useTapIdentityLogin, _userIdentifier);
}
void LoginWithAntiAddictionBase::OnIdentityWriteCancel() {
  Platform::AntiAddiction().StartUp(_useTapIdentityLogin, _userIdentifier);
}

// ---------------------------------------------------------------------------------------------------

std::shared_ptr<FangchenMi> FangchenMi::Create(const std::string& clientID, bool useTapIdentityLogin) {
  // Uses new because the constructor is protected, out of reach for std::make_shared.
  std::shared_ptr<FangchenMi> login(new FangchenMi(clientID, useTapIdentityLogin));
  login->Begin();
  return login;
}

void FangchenMi::OnIdentityLogin() { LoginWithAntiAddictionBase::OnIdentityLogin(); }
void FangchenMi::OnTimeOut() { LoginWithAntiAddictionBase::OnTimeOut(); }
void FangchenMi::OnIdentityLogout() { LoginWithAntiAddictionBase::OnIdentityLogout(); }
void FangchenMi::OnIdentityWriteCancel() {
  LoginWithAntiAddictionBase::OnIdentityWriteCancel();
  engine::Application::Quit();
}

}  // namespace GameChannel

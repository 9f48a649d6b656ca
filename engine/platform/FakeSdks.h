// Scripted stand-ins for the platform SDKs, for tests (Platform::Use(Implementation::Fake)).
// Each records the calls it gets as text lines in `calls` and answers as its fields say; answers to
// asynchronous calls arrive on the next pump step, like the real ones. Events that the real SDKs raise
// on their own (codes, ad events) are raised by the test through the stored callbacks. Main thread only.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/platform/AndroidActivity.h"
#include "engine/platform/AntiAddictionSdk.h"
#include "engine/platform/LoginSdk.h"
#include "engine/platform/RewardedVideoSdk.h"
#include "engine/platform/StoreCommonSdk.h"

namespace engine::platform {

class FakeLoginSdk : public LoginSdk {
 public:
  std::optional<AccessToken> cachedToken;  // answer of GetCachedToken
  std::optional<AccessToken> loginToken;   // answer of Login
  std::optional<UserProfile> profile;      // answer of GetProfile
  std::vector<std::string> calls;

  void Init(const std::string& clientId) override { calls.push_back("Init " + clientId); }
  void GetCachedToken(TokenDone done) override;
  void Login(TokenDone done) override;
  void GetProfile(const AccessToken& token, ProfileDone done) override;
};

class FakeAntiAddictionSdk : public AntiAddictionSdk {
 public:
  AntiAddictionOptions options;
  std::function<void(int)> onCode;
  std::function<void(const std::string&)> onError;
  std::optional<int> startUpCode = 500;  // answered on the next pump step after each StartUp
  std::vector<std::string> calls;        // "StartUp 1 USER", "EnterGame", "LeaveGame"

  void Init(const AntiAddictionOptions& o, std::function<void(int code)> code,
            std::function<void(const std::string& error)> error) override;
  void StartUp(bool useTapLogin, const std::string& userIdentifier) override;
  void EnterGame() override { calls.push_back("EnterGame"); }
  void LeaveGame() override { calls.push_back("LeaveGame"); }

 private:
  std::shared_ptr<int> life_ = std::make_shared<int>(0);  // pending answers end with this object
};

class FakeStoreCommonSdk : public StoreCommonSdk {
 public:
  bool opens = true;
  std::vector<std::string> calls;
  void OpenReviewPage(const std::string& gameId, std::function<void(bool opened)> done) override;
};

class FakeRewardedVideoSdk : public RewardedVideoSdk {
 public:
  bool initOk = true;
  std::string initMessage;
  int location = kLocationOutsideEu;
  int consent = kConsentUnknown;
  std::set<std::string> ready;  // placements with an advertisement ready
  RewardedVideoHandlers handlers;
  int setHandlersCount = 0;
  int consentDialogs = 0;
  std::vector<std::string> calls;  // "Init ID KEY", "Load P", "Show P"
  std::map<std::string, std::string> lastLoadParameters;

  void Init(const std::string& appId, const std::string& appKey,
            std::function<void(bool ok, const std::string& message)> done) override;
  void GetUserLocation(std::function<void(int location)> done) override;
  int ConsentLevel() const override { return consent; }
  void ShowConsentDialog() override { ++consentDialogs; }
  void SetHandlers(RewardedVideoHandlers h) override {
    handlers = std::move(h);
    ++setHandlersCount;
  }
  void Load(const std::string& placementId, const std::map<std::string, std::string>& parameters) override;
  bool IsReady(const std::string& placementId) const override { return ready.count(placementId) > 0; }
  void Show(const std::string& placementId) override;
};

}  // namespace engine::platform

// The desktop SDKs: each talks to the local platform services (ServiceCall) and answers on the main
// thread. Request and reply formats: doc/platform-services.md.
//
// DesktopLoginSdk keeps the access token in TokenFile() under the persistent folder, created owner-only
// (0600) and replaced whole; an absent, unreadable or expired file is no cached token. Login runs the
// device-authorisation flow: it asks the service for a user code, prints the code and the address where
// it is approved (the code is meant to be shown; the token and device code never are), polls at the
// service's interval until a token, a refusal or the code's expiry (the service's, at most
// kMaxLoginSeconds), and caches the token it gets for its lifetime (at most kMaxTokenSeconds). A
// transient failure (ServiceReply::transient: no connection, a time-out, HTTP 5xx) is asked again
// after a back-off (1 s doubling to 16 s, with jitter), each retry logged, for as long as the login
// code is valid (the code request itself for kCodeRequestSeconds); only then, or at any other failure,
// the login ends with that error.
// DesktopAntiAddictionSdk starts a session per StartUp and, while one exists, asks the service every
// kHeartbeatSeconds for codes it has queued (1030 when a minor's play time or the night rule ends play).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/platform/AntiAddictionSdk.h"
#include "engine/platform/LoginSdk.h"
#include "engine/platform/RewardedVideoSdk.h"
#include "engine/platform/StoreCommonSdk.h"

namespace engine::platform {

// Replies may arrive after an SDK object was replaced: callbacks hold a weak reference to its lifeline
// and do nothing once it is gone.
class Lifeline {
 protected:
  std::weak_ptr<int> life() const { return life_; }

 private:
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

class DesktopLoginSdk : public LoginSdk, Lifeline {
 public:
  static constexpr int kMaxLoginSeconds = 600;
  // The longest lifetime a granted token is cached for (a year), whatever the service answers.
  static constexpr long long kMaxTokenSeconds = 366LL * 24 * 3600;
  static constexpr std::size_t kMaxTokenFileBytes = 16 * 1024;
  static std::string TokenFile();
  // The token of a token file's text, when it is one and has not expired at `now` (Unix seconds);
  // otherwise nullopt, with `error` set for an expired token and left empty for unreadable text.
  static std::optional<AccessToken> ParseTokenFile(std::string_view text, std::int64_t now, std::string& error);

  static constexpr double kCodeRequestSeconds = 60;
  // A retry waits engine::BackoffSeconds over the transient failures in a row before it.
  static constexpr double kFirstRetrySeconds = 1;
  static constexpr double kLongestRetrySeconds = 16;
  // The clock, in seconds, of the login's waits (poll interval, back-off, code expiry); empty: the
  // engine's unscaled time.
  static void set_clock(std::function<double()> clock);

  void Init(const std::string& clientId) override { clientId_ = clientId; }
  void GetCachedToken(TokenDone done) override;
  void Login(TokenDone done) override;
  void GetProfile(const AccessToken& token, ProfileDone done) override;

 private:
  void RequestCode(double giveUpAt, int failures, const TokenDone& done);
  // Asks for the token after `wait` seconds; `failures` transient failures came before in a row.
  void PollToken(const std::string& deviceCode, double interval, double deadline, double wait, int failures,
                 const TokenDone& done);
  // Runs `call` from the pump once `seconds` of unscaled time have passed, unless the SDK is gone.
  void After(double seconds, const std::function<void()>& call);
  // The back-off after `failures` transient failures when it ends before `giveUpAt`, logged with the
  // error; a negative value when there is no time left for it.
  double Retry(double giveUpAt, int failures, const std::string& error);
  std::string clientId_;
};

class DesktopAntiAddictionSdk : public AntiAddictionSdk, Lifeline {
 public:
  static constexpr double kHeartbeatSeconds = 1.0;
  ~DesktopAntiAddictionSdk() override;

  void Init(const AntiAddictionOptions& options, std::function<void(int code)> onCode,
            std::function<void(const std::string& error)> onError) override;
  void StartUp(bool useTapLogin, const std::string& userIdentifier) override;
  void EnterGame() override;
  void LeaveGame() override;

 private:
  void Heartbeat();
  void Error(const std::string& text);
  AntiAddictionOptions options_;
  std::function<void(int)> onCode_;
  std::function<void(const std::string&)> onError_;
  std::string session_;
  int poller_ = 0;
  double nextBeat_ = 0;
  bool beatInFlight_ = false;
  // Replies to calls of an earlier session are dropped.
  std::uint64_t generation_ = 0;
};

class DesktopStoreCommonSdk : public StoreCommonSdk {
 public:
  void OpenReviewPage(const std::string& gameId, std::function<void(bool opened)> done) override;
};

class DesktopRewardedVideoSdk : public RewardedVideoSdk, Lifeline {
 public:
  ~DesktopRewardedVideoSdk() override;
  void Init(const std::string& appId, const std::string& appKey,
            std::function<void(bool ok, const std::string& message)> done) override;
  void GetUserLocation(std::function<void(int location)> done) override;
  int ConsentLevel() const override { return consent_; }
  void ShowConsentDialog() override;
  void SetHandlers(RewardedVideoHandlers handlers) override { handlers_ = std::move(handlers); }
  void Load(const std::string& placementId, const std::map<std::string, std::string>& parameters) override;
  bool IsReady(const std::string& placementId) const override;
  void Show(const std::string& placementId) override;

 private:
  struct Ad {
    std::string id;
    double duration = 0;
  };
  void Playback();
  RewardedVideoHandlers handlers_;
  int consent_ = kConsentUnknown;
  std::map<std::string, Ad> ready_;  // by placement
  // The video being shown: its placement, ad and the time its playback ends.
  std::string showing_;
  Ad showingAd_;
  double playbackEnds_ = 0;
  int poller_ = 0;
};

}  // namespace engine::platform

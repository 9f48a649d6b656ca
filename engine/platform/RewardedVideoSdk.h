// RewardedVideoSdk: the advertising SDK's rewarded videos, as the framework sees it.
//
// Listeners and event handlers are called on the main thread. The location and consent values are the
// SDK's own (kLocationEu, kConsentUnknown); the framework compares with them and nothing else.
#pragma once

#include <functional>
#include <map>
#include <string>

namespace engine::platform {

struct RewardedVideoHandlers {
  std::function<void(const std::string& placementId)> onAdLoad;
  std::function<void(const std::string& placementId, int code, const std::string& message)> onAdLoadFail;
  std::function<void(const std::string& placementId)> onReward;
  std::function<void(const std::string& placementId, const std::string& message)> onAdVideoPlayFail;
  std::function<void(const std::string& placementId)> onAdVideoClosed;
  std::function<void(const std::string& placementId)> onAdVideoEnd;
};

class RewardedVideoSdk {
 public:
  static constexpr int kLocationUnknown = 0;
  static constexpr int kLocationEu = 1;
  static constexpr int kLocationOutsideEu = 2;
  static constexpr int kConsentUnknown = -1;
  static constexpr int kConsentDenied = 0;
  static constexpr int kConsentGranted = 1;

  virtual ~RewardedVideoSdk() = default;
  virtual void Init(const std::string& appId, const std::string& appKey,
                    std::function<void(bool ok, const std::string& message)> done) = 0;
  virtual void GetUserLocation(std::function<void(int location)> done) = 0;
  virtual int ConsentLevel() const = 0;
  virtual void ShowConsentDialog() = 0;
  // Replaces the handlers (every one may be empty).
  virtual void SetHandlers(RewardedVideoHandlers handlers) = 0;
  virtual void Load(const std::string& placementId, const std::map<std::string, std::string>& parameters) = 0;
  virtual bool IsReady(const std::string& placementId) const = 0;
  virtual void Show(const std::string& placementId) = 0;
};

}  // namespace engine::platform

// ChannelManager: the platform-channel singleton. It picks the channel object at launch (Init) and
// answers, for the rest of the client, the channel's endpoints, product name and flags; it relays SDK
// initialisation, application package download and install outcomes, and the application's focus,
// pause and quit events (applicationEventCallback(code, value): focus 0/1 and 0/0, pause 1/1 and 1/0,
// quit 2/0); it hosts the rewarded-video ads and the store's review page.
//
// Before Init there is no channel: IsInternalVersion answers true, IsInternalChannel and IsGooglePlay
// false, GetProductName "Veldrin"; GetCenterUrl and GetServerUrl answer "" and InitSDK,
// StartDownloadGame and InstallGame do nothing but store their callbacks (the caller must Init first).
// Init also creates the AndroidSDKListener scene object, so it exists before any SDK action can report.
//
// Callbacks are called at most once per pending action: a completion invokes one outcome callback and
// forgets all three. Ad and review answers arrive on the main thread from the platform layer.
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "framework/Common/MonoSingleton.h"
#include "framework/GameChannel/BaseChannel.h"
#include "framework/GameChannel/ChannelType.h"

namespace GameChannel {

class ChannelManager : public MonoSingleton<ChannelManager> {
 public:
  static constexpr const char* kUserExtraData = "8_4978_9683";

  // Advertising credentials and placement.
  std::string appID, appKey, placement;
  int tapTalkFlag = 0;
  bool initAdCallback = false;
  std::unique_ptr<BaseChannel> channel;
  std::function<void()> onInitCompleted;
  std::function<void()> onActionSucceed, onActionFailed;
  std::function<void(int)> onActionProgressValueChange;
  std::function<void(int, int)> applicationEventCallback;
  std::function<void()> cheatEventCallback;  // held for the scripts; never invoked here
  std::string adExtraInfo;
  std::function<void(const std::string&)> playAdCallback;

  // Plain storage that other parts fill and the scripts read; null (nil to scripts) until set.
  std::optional<std::string> noticeVersion, resVersion, appVersion, svnVersion, taptapToken, isEngineEditor;
  const std::string& channelName() const { return channelName_; }

  using MonoSingleton<ChannelManager>::Init;
  void Init(ChannelType channelType);
  std::unique_ptr<BaseChannel> CreateChannel(ChannelType channelType);
  std::string GetCenterUrl();
  std::string GetServerUrl();
  bool IsInternalVersion();
  bool IsInternalChannel();
  bool IsGooglePlay();
  std::string GetProductName();

  void InitSDK(std::function<void()> callback);
  void OnInitSDKCompleted(const std::string& msg);
  void StartDownloadGame(const std::string& url, std::function<void()> succeed, std::function<void()> fail,
                         std::function<void(int)> progress, const std::string& saveName);
  void InstallGame(std::function<void()> succeed, std::function<void()> fail);
  void OnDownloadGameProgressValueChange(int progress);
  void OnDownloadGameFinished(bool succeed);
  void OnInstallGameFinished(bool succeed);
  void OnLogin(const std::string&) {}
  void OnLoginOut(const std::string&) {}
  void OnSDKPay(const std::string&) {}

  // Rewarded-video ads.
  void InitAD(const std::string& appIdStr, const std::string& appKeyStr, const std::string& placementId);
  void InitializeAds(const std::string& appIdStr, const std::string& appKeyStr, const std::string& placementId);
  void LoadAD(const std::string& extraInfo);
  void PlayAd();
  void LoadVideo();
  void WatchADSuccess();
  void WatchADFail();
  void onPlayAdCallback();

  // Opens the store's review page of `gameId`; tapTalkFlag becomes 1 once the store reports it open.
  void OpenTapTalk(const std::string& gameId);

  void Dispose() override {}

 protected:
  void OnApplicationFocus(bool hasFocus) override;
  void OnApplicationPause(bool paused) override;
  void OnApplicationQuit() override;

 private:
  void FinishAction(bool succeed);
  void ApplicationEvent(int code, int value);
  void AttachAdHandlers();
  std::string channelName_;
};

}  // namespace GameChannel

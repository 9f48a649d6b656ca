// ChannelManager: the platform-channel singleton. It picks the channel object at launch (Init) and
// answers, for the rest of the client, the channel's endpoints, product name and flags; it relays SDK
// initialisation, application package download and install outcomes and the application's focus, pause
// and quit events; it hosts the rewarded-video ads and the store's review page. Callbacks are called at
// most once per pending action. Main thread only: SDK, ad and review answers arrive on the main thread
// from the platform layer.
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
  // The extra data every ad load sends with the user id.
  static constexpr const char* kUserExtraData = "8_4978_9683";

  // Advertising credentials and placement, as InitializeAds stored them.
  std::string appID, appKey, placement;
  // 1 once the store reported the review page open (OpenTapTalk); 0 before.
  int tapTalkFlag = 0;
  // True once LoadVideo attached the ad handlers (they are attached once).
  bool initAdCallback = false;
  // The channel Init chose; null before Init.
  std::unique_ptr<BaseChannel> channel;
  // The pending callbacks of InitSDK and of the download or install in progress.
  std::function<void()> onInitCompleted;
  std::function<void()> onActionSucceed, onActionFailed;
  std::function<void(int)> onActionProgressValueChange;
  // Called with (code, value) on focus (0, 1/0), pause (1, 1/0) and quit (2, 0); none when null.
  std::function<void(int, int)> applicationEventCallback;
  std::function<void()> cheatEventCallback;  // held for the scripts; this platform detects no cheats
  // The extra data of the last LoadAD, handed to playAdCallback on a reward.
  std::string adExtraInfo;
  // Called with adExtraInfo when a rewarded video pays out; a reward without it is logged and dropped.
  std::function<void(const std::string&)> playAdCallback;

  // Plain storage that other parts fill and the scripts read; null (nil to scripts) until set.
  std::optional<std::string> noticeVersion, resVersion, appVersion, svnVersion, taptapToken, isEngineEditor;
  // The chosen channel's type name; empty before Init.
  const std::string& channelName() const { return channelName_; }

  using MonoSingleton<ChannelManager>::Init;
  // Chooses the channel of `channelType` (CreateChannel), names it, and creates the AndroidSDKListener
  // scene object and the platform pump, so they exist before any SDK action can report. Again: replaces it.
  void Init(ChannelType channelType);
  // A new channel object of the type; an unknown type is logged ("please add ChannelManager.CreateChannel
  // for channelType:" + name) and answers the local channel. Never null.
  std::unique_ptr<BaseChannel> CreateChannel(ChannelType channelType);
  // The channel's centre (update query) and game server addresses; "" before Init.
  std::string GetCenterUrl();
  std::string GetServerUrl();
  // True for an internal channel, and before Init (an unconfigured client counts as internal).
  bool IsInternalVersion();
  // True for an internal channel; false before Init.
  bool IsInternalChannel();
  // True for the Google Play channel; false before Init.
  bool IsGooglePlay();
  // The channel's product name; "Veldrin" before Init.
  std::string GetProductName();

  // Stores `callback` (replacing a pending one) and starts the channel's SDK and data tracking; before
  // Init only the callback is stored. OnInitSDKCompleted calls it.
  void InitSDK(std::function<void()> callback);
  // The SDK's answer: sets the report context's platform channel and calls the pending InitSDK callback
  // once (cleared before the call, so it may start a new initialisation).
  void OnInitSDKCompleted(const std::string& msg);
  // Stores the three callbacks (replacing pending ones) and asks the channel to download the application
  // package at `url` to `saveName`; before Init only the callbacks are stored.
  void StartDownloadGame(const std::string& url, std::function<void()> succeed, std::function<void()> fail,
                         std::function<void(int)> progress, const std::string& saveName);
  // Stores the two callbacks and asks the channel to install the downloaded package; before Init only
  // the callbacks are stored.
  void InstallGame(std::function<void()> succeed, std::function<void()> fail);
  // Relays a download percentage to the pending progress callback (nothing when none).
  void OnDownloadGameProgressValueChange(int progress);
  // The outcome of the download or install: forgets all three callbacks, then calls the succeed or the
  // fail one; a later report of the same action calls nothing.
  void OnDownloadGameFinished(bool succeed);
  void OnInstallGameFinished(bool succeed);
  // Login, logout and payment answers of the SDK: ignored, because the store login here goes through
  // the login SDK (LoginWithAntiAddictionBase) and there is no payment; the scripts may still call them.
  void OnLogin(const std::string&) {}
  void OnLoginOut(const std::string&) {}
  void OnSDKPay(const std::string&) {}

  // Rewarded-video ads (the platform's ad SDK; outcomes arrive as the handlers LoadVideo attaches).
  // The same as InitializeAds.
  void InitAD(const std::string& appIdStr, const std::string& appKeyStr, const std::string& placementId);
  // Stores the credentials and placement, asks for the user's location (an EU user with unknown consent
  // is shown the consent dialog) and starts the SDK; once it is up the first video is loaded. A failed
  // start is logged to the console and nothing more happens.
  void InitializeAds(const std::string& appIdStr, const std::string& appKeyStr, const std::string& placementId);
  // Stores `extraInfo` for the reward callback and plays a video (PlayAd).
  void LoadAD(const std::string& extraInfo);
  // Shows the placement's video when one is ready, else loads one (nothing is shown then).
  void PlayAd();
  // Attaches the ad handlers the first time, then loads a video for the placement with the user id
  // (taptapToken, "" when unset) and kUserExtraData.
  void LoadVideo();
  // A video paid out: calls onPlayAdCallback.
  void WatchADSuccess();
  // A video failed to play: logged to the console only.
  void WatchADFail();
  // Calls playAdCallback with adExtraInfo; without one the reward is logged and dropped.
  void onPlayAdCallback();

  // Opens the store's review page of `gameId`; tapTalkFlag becomes 1 once the store reports it open.
  void OpenTapTalk(const std::string& gameId);

  // Nothing to release: the channel and the callbacks go with the manager.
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

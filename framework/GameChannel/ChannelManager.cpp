/*
 * Keeps the chosen channel and connects requests from the game with reports that come back later.
 * Init selects the channel and must come before InitSDK, downloads and installs, which do nothing
 * on the platform without one. Each request stores its callbacks in members, and the matching
 * On... method, reached from the channel or from AndroidSDKListener, takes them out and runs them.
 * Ads follow a similar pattern through the SDK's handlers, which look the manager up again
 * whenever they run instead of holding a pointer to it.
 */
#include "framework/GameChannel/ChannelManager.h"

#include <map>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "engine/core/Console.h"
#include "engine/platform/Platform.h"
#include "engine/platform/PlatformPump.h"
#include "framework/Common/Logger.h"
#include "framework/GameChannel/AndroidSDKListener.h"

namespace GameChannel {

namespace {

using engine::platform::Platform;
using engine::platform::RewardedVideoSdk;

void Say(const std::string& line) { engine::Console::Log(line); }

// `text` as a JSON string literal.
std::string JsonString(const std::string& text) {
  rapidjson::StringBuffer out;
  rapidjson::Writer<rapidjson::StringBuffer> writer(out);
  // The explicit length keeps any zero bytes inside the text, which the writer escapes.
  writer.String(text.c_str(), static_cast<rapidjson::SizeType>(text.size()));
  return std::string(out.GetString(), out.GetSize());
}

ChannelManager* Manager() { return ChannelManager::Instance(); }

}  // namespace

void ChannelManager::Init(ChannelType channelType) {
  channelName_ = ChannelTypeName(channelType);
  channel = CreateChannel(channelType);
  // The Android side reports to this object through send-messages, which the platform pump delivers.
  AndroidSDKListener::Instance()->Startup();
  engine::platform::PlatformPump::Ensure();
}

std::unique_ptr<BaseChannel> ChannelManager::CreateChannel(ChannelType channelType) {
  switch (channelType) {
    case ChannelType::NativeTapTap:
      return std::make_unique<NativeTapTapChannel>();
    case ChannelType::NativeLocal:
      return std::make_unique<NativeLocalChannel>();
  }
  // Reached only by a value without a case above; the game then continues on the local channel.
  engine::Console::LogError("please add ChannelManager.CreateChannel for channelType:" + ChannelTypeName(channelType));
  return std::make_unique<NativeLocalChannel>();
}

std::string ChannelManager::GetCenterUrl() { return channel ? channel->GetCenterUrl() : std::string(); }
std::string ChannelManager::GetServerUrl() { return channel ? channel->GetServerUrl() : std::string(); }
// Without a channel this answers true, whereas IsInternalChannel answers false.
bool ChannelManager::IsInternalVersion() { return !channel || channel->IsInternalChannel(); }
bool ChannelManager::IsInternalChannel() { return channel && channel->IsInternalChannel(); }
bool ChannelManager::IsGooglePlay() { return channel && channel->IsGooglePlay(); }
std::string ChannelManager::GetProductName() { return channel ? channel->GetProductName() : "Veldrin"; }

void ChannelManager::InitSDK(std::function<void()> callback) {
  // Stored before channel->Init, because the default Init reports completion from within that
  // call. Without a channel the callback stays stored until a completion report arrives.
  onInitCompleted = std::move(callback);
  if (!channel) return;
  channel->Init();
  channel->DataTrackInit();
}

// May be reached more than once, from the channel itself and from the listener's InitCallback. The
// channel name is set each time, but a stored callback runs once.
void ChannelManager::OnInitSDKCompleted(const std::string&) {
  Logger::set_platChannel(channelName_);
  if (!onInitCompleted) return;
  // Cleared before the call: the callback may start a new initialisation.
  auto callback = std::move(onInitCompleted);
  // A moved-from std::function has an unspecified state, so it is emptied explicitly.
  onInitCompleted = nullptr;
  callback();
}

// Downloads and installs share the same callback members. Starting either one while another is
// pending replaces the outcome callbacks of the first, which then never run.
void ChannelManager::StartDownloadGame(const std::string& url, std::function<void()> succeed,
                                       std::function<void()> fail, std::function<void(int)> progress,
                                       const std::string& saveName) {
  onActionSucceed = std::move(succeed);
  onActionFailed = std::move(fail);
  onActionProgressValueChange = std::move(progress);
  // The default DownloadGame does nothing, so with such a channel the callbacks simply stay
  // stored.
  if (channel) channel->DownloadGame({url, saveName});
}

void ChannelManager::InstallGame(std::function<void()> succeed, std::function<void()> fail) {
  // The progress callback is left as it was; only FinishAction or a new download changes it.
  onActionSucceed = std::move(succeed);
  onActionFailed = std::move(fail);
  if (channel) channel->InstallApk();
}

void ChannelManager::OnDownloadGameProgressValueChange(int progress) {
  if (onActionProgressValueChange) {
    auto callback = onActionProgressValueChange;  // the callback may replace itself
    callback(progress);
  }
}

void ChannelManager::OnDownloadGameFinished(bool succeed) { FinishAction(succeed); }
void ChannelManager::OnInstallGameFinished(bool succeed) { FinishAction(succeed); }

void ChannelManager::FinishAction(bool succeed) {
  // All three are forgotten before the outcome runs, so a report for the same action that arrives from
  // inside the callback, or later, invokes nothing.
  auto callback = succeed ? std::move(onActionSucceed) : std::move(onActionFailed);
  // Clears both the callback moved from above and the one for the other outcome, which must not
  // run later.
  onActionSucceed = nullptr;
  onActionFailed = nullptr;
  onActionProgressValueChange = nullptr;
  if (callback) callback();
}

void ChannelManager::ApplicationEvent(int code, int value) {
  if (applicationEventCallback) {
    // Runs a copy, so the callback may replace or clear the member without destroying itself in
    // mid-call.
    auto callback = applicationEventCallback;
    callback(code, value);
  }
}

// Event codes are 0 for focus, 1 for pause and 2 for quit; the value is 1 or 0 for gained or lost
// focus and for paused or resumed, and 0 for quit.
void ChannelManager::OnApplicationFocus(bool hasFocus) { ApplicationEvent(0, hasFocus ? 1 : 0); }
void ChannelManager::OnApplicationPause(bool paused) { ApplicationEvent(1, paused ? 1 : 0); }
void ChannelManager::OnApplicationQuit() { ApplicationEvent(2, 0); }

// ---------------------------------------------------------------------------------------------------
// Rewarded-video ads

void ChannelManager::InitAD(const std::string& appIdStr, const std::string& appKeyStr, const std::string& placementId) {
  InitializeAds(appIdStr, appKeyStr, placementId);
}

void ChannelManager::InitializeAds(const std::string& appIdStr, const std::string& appKeyStr,
                                   const std::string& placementId) {
  // Kept as members because later loads and shows use the placement again.
  appID = appIdStr;
  appKey = appKeyStr;
  placement = placementId;
  RewardedVideoSdk& ads = Platform::Ads();
  ads.GetUserLocation([](int location) {
    Say("Developer callback didGetUserLocation(): " + std::to_string(location));
    RewardedVideoSdk& sdk = Platform::Ads();
    // The dialog appears only for users located in the EU whose consent is still unknown, so an
    // earlier choice is not asked for again.
    if (location == RewardedVideoSdk::kLocationEu && sdk.ConsentLevel() == RewardedVideoSdk::kConsentUnknown)
      sdk.ShowConsentDialog();
  });
  ads.Init(appID, appKey, [](bool ok, const std::string& message) {
    if (!ok) {
      Say("初始化失败：" + message);
      return;
    }
    // The first ad is loaded as soon as the SDK is ready, so that a later LoadAD can show it
    // without waiting.
    if (ChannelManager* m = Manager()) m->LoadVideo();
    Say("初始化成功");
  });
}

void ChannelManager::LoadAD(const std::string& extraInfo) {
  Say("准备加载广告 参数：" + extraInfo);
  // Stored before playing, since the reward handler later hands this text to playAdCallback. A
  // second LoadAD before the reward overwrites it.
  adExtraInfo = extraInfo;
  PlayAd();
}

void ChannelManager::PlayAd() {
  RewardedVideoSdk& ads = Platform::Ads();
  if (ads.IsReady(placement)) {
    ads.Show(placement);
  } else {
    // When no ad is ready this only starts a load. Nothing is shown once it finishes, so LoadAD
    // has to be called again.
    LoadVideo();
  }
}

void ChannelManager::LoadVideo() {
  // Handlers are attached once, before the first load, so that its result is already reported to
  // them. The flag keeps later loads from attaching them again.
  if (!initAdCallback) {
    initAdCallback = true;
    Say("begin initAdCallback");
    AttachAdHandlers();
  }
  Platform::Ads().Load(placement, {{"UserId", taptapToken.value_or("")}, {"UserExtraData", kUserExtraData}});
}

void ChannelManager::AttachAdHandlers() {
  engine::platform::RewardedVideoHandlers h;
  h.onAdLoad = [](const std::string& id) { Say("Developer callback onAdLoad :" + id); };
  h.onAdLoadFail = [](const std::string& id, int code, const std::string& message) {
    Say("Developer callback onAdLoadFail :" + id + "--erg.code:" + std::to_string(code) + "--msg:" + message);
  };
  // The reward is granted from this event alone; closing or ending the video grants nothing.
  h.onReward = [](const std::string&) {
    Say("Developer onReward------");
    if (ChannelManager* m = Manager()) m->WatchADSuccess();
    Say("success");
  };
  h.onAdVideoPlayFail = [](const std::string&, const std::string& message) {
    Say("Developer onAdVideoClosedEvent------->" + JsonString(message));
    if (ChannelManager* m = Manager()) m->WatchADFail();
  };
  // Closing and ending both request the next ad, so one viewing may lead to two load calls.
  h.onAdVideoClosed = [](const std::string&) {
    Say("Developer onRewardedVideoAdPlayClosed------isReward:");
    if (ChannelManager* m = Manager()) m->LoadVideo();
  };
  h.onAdVideoEnd = [](const std::string&) {
    Say("Developer onRewardedVideoAdPlayEnd------");
    if (ChannelManager* m = Manager()) m->LoadVideo();
  };
  Platform::Ads().SetHandlers(std::move(h));
}

void ChannelManager::WatchADSuccess() {
  Say("观看广告成功 ：");
  if (ChannelManager* m = Manager()) m->onPlayAdCallback();
}

void ChannelManager::WatchADFail() { Say("观看广告失败 ："); }

void ChannelManager::onPlayAdCallback() {
  // A reward that arrives without a callback is logged and lost; it is not kept for a callback set
  // later.
  if (!playAdCallback) {
    Say("reward dropped: no playAdCallback set");
    return;
  }
  // The member stays set after the call, so one callback serves every later reward.
  auto callback = playAdCallback;
  callback(adExtraInfo);
}

// ---------------------------------------------------------------------------------------------------
// Store review page

void ChannelManager::OpenTapTalk(const std::string& gameId) {
  Platform::Store().OpenReviewPage(gameId, [](bool opened) {
    if (!opened) return;
    // Set only when the page really opened; a failed attempt leaves the earlier value in place.
    if (ChannelManager* m = Manager()) m->tapTalkFlag = 1;
  });
}

}  // namespace GameChannel

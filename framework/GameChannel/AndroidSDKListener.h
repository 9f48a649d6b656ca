// AndroidSDKListener: the scene object "AndroidSDKListener" through which the Android side reports, by
// send-message to these methods: InitCallback, DownloadGameCallback (result code, 0 is success),
// DownloadGameProgressValueChangeCallback (progress), InstallApkCallback (result code), LoginCallback,
// LogoutCallback, PayCallback. Codes are parsed as 32-bit decimal integers; unparseable text counts as
// -1 for result codes (failure) and 0 for progress. ChannelManager::Init creates it.
// Main thread only.
#pragma once

#include <string>
#include <string_view>

#include "engine/platform/SendMessage.h"
#include "framework/Common/MonoSingleton.h"

namespace GameChannel {

class AndroidSDKListener : public MonoSingleton<AndroidSDKListener>, public engine::MessageReceiver {
 public:
  void InitCallback(const std::string& msg);
  void DownloadGameCallback(const std::string& code);
  void DownloadGameProgressValueChangeCallback(const std::string& value);
  void InstallApkCallback(const std::string& code);
  void LoginCallback(const std::string& msg);
  void LogoutCallback(const std::string& msg);
  void PayCallback(const std::string& msg);

  bool ReceiveMessage(std::string_view method, const std::string& value) override;

  // The whole text as a 32-bit decimal integer (an optional sign, digits only); `fallback` otherwise.
  static int ParseInt(const std::string& text, int fallback);
};

}  // namespace GameChannel

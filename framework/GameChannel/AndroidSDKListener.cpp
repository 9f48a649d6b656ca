/*
 * Turns text messages from the Android side into ChannelManager calls. ReceiveMessage finds the
 * handler by name, and the handler passes the text on or first parses it with ParseInt. Result
 * codes are reduced to success or failure here, so ChannelManager sees no raw code.
 */
#include "framework/GameChannel/AndroidSDKListener.h"

#include <charconv>

#include "framework/GameChannel/ChannelManager.h"

namespace GameChannel {

int AndroidSDKListener::ParseInt(const std::string& text, int fallback) {
  const char* first = text.data();
  const char* last = text.data() + text.size();
  // std::from_chars accepts a leading minus but no plus, so the plus is skipped by hand.
  if (first != last && *first == '+') ++first;
  int value = 0;
  auto [end, ec] = std::from_chars(first, last, value);
  // The whole text must be consumed and fit an int: "12" gives 12, while "12ms", "" and
  // "3000000000" give the fallback.
  return ec == std::errc() && end == last && first != last ? value : fallback;
}

void AndroidSDKListener::InitCallback(const std::string& msg) { ChannelManager::Instance()->OnInitSDKCompleted(msg); }

void AndroidSDKListener::DownloadGameCallback(const std::string& code) {
  // The fallback must differ from 0, or unreadable text would count as success.
  ChannelManager::Instance()->OnDownloadGameFinished(ParseInt(code, -1) == 0);
}

void AndroidSDKListener::DownloadGameProgressValueChangeCallback(const std::string& value) {
  // The number is passed on as parsed, without clamping to a range.
  ChannelManager::Instance()->OnDownloadGameProgressValueChange(ParseInt(value, 0));
}

void AndroidSDKListener::InstallApkCallback(const std::string& code) {
  ChannelManager::Instance()->OnInstallGameFinished(ParseInt(code, -1) == 0);
}

void AndroidSDKListener::LoginCallback(const std::string& msg) { ChannelManager::Instance()->OnLogin(msg); }
void AndroidSDKListener::LogoutCallback(const std::string& msg) { ChannelManager::Instance()->OnLoginOut(msg); }
void AndroidSDKListener::PayCallback(const std::string& msg) { ChannelManager::Instance()->OnSDKPay(msg); }

bool AndroidSDKListener::ReceiveMessage(std::string_view method, const std::string& value) {
  using Method = void (AndroidSDKListener::*)(const std::string&);
  // A new callback needs a row here as well as its method, otherwise its messages are not
  // delivered. Names are matched exactly, including case.
  static constexpr std::pair<std::string_view, Method> kMethods[] = {
      {"InitCallback", &AndroidSDKListener::InitCallback},
      {"DownloadGameCallback", &AndroidSDKListener::DownloadGameCallback},
      {"DownloadGameProgressValueChangeCallback", &AndroidSDKListener::DownloadGameProgressValueChangeCallback},
      {"InstallApkCallback", &AndroidSDKListener::InstallApkCallback},
      {"LoginCallback", &AndroidSDKListener::LoginCallback},
      {"LogoutCallback", &AndroidSDKListener::LogoutCallback},
      {"PayCallback", &AndroidSDKListener::PayCallback},
  };
  for (const auto& [name, fn] : kMethods) {
    if (name == method) {
      (this->*fn)(value);
      return true;
    }
  }
  // An unknown name runs nothing and is reported to the caller as not handled.
  return false;
}

}  // namespace GameChannel

/*
 * Implements the default start-up of a channel and the run-time endpoint settings of the two
 * built-in channels.
 */
#include "framework/GameChannel/BaseChannel.h"

#include "VeldrinSettings.h"
#include "framework/GameChannel/ChannelManager.h"

namespace GameChannel {

namespace {

std::string& LocalEndpoint() {
  // Built on first use and shared by all channel objects; a later set_endpoint replaces it for
  // every following read.
  static std::string url = std::string("http://") + veldrin::settings::kLocalChannelHost + ":8020/";
  return url;
}

std::string& StoreEndpoint() {
  static std::string url = std::string("http://") + veldrin::settings::kStoreChannelHost + ":8020/";
  return url;
}

}  // namespace

void BaseChannel::Init() {
  // Completion is reported inside this call, so the waiting callback runs before Init returns.
  if (ChannelManager* manager = ChannelManager::Instance()) manager->OnInitSDKCompleted("");
}

std::string NativeLocalChannel::endpoint() { return LocalEndpoint(); }
void NativeLocalChannel::set_endpoint(std::string url) { LocalEndpoint() = std::move(url); }
std::string NativeTapTapChannel::endpoint() { return StoreEndpoint(); }
void NativeTapTapChannel::set_endpoint(std::string url) { StoreEndpoint() = std::move(url); }

}  // namespace GameChannel

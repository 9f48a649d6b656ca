// BaseChannel: what differs between distribution channels. Every operation has a default that a
// channel inherits unless it overrides it; Init reports completion to ChannelManager at once.
// NativeLocalChannel and NativeTapTapChannel answer their own endpoint (a setting each: an HTTP address
// on port 8020 with path "/", on different loopback hosts by default; settable at run time).
// Main thread only.
#pragma once

#include <string>
#include <vector>

#include "engine/platform/AndroidActivity.h"

namespace GameChannel {

using ParamList = std::vector<engine::platform::BridgeValue>;

class BaseChannel {
 public:
  virtual ~BaseChannel() = default;

  // Calls ChannelManager::Instance()->OnInitSDKCompleted("").
  virtual void Init();
  virtual void DataTrackInit() {}
  virtual std::string GetCompanyName() { return "morwick"; }
  virtual std::string GetCenterUrl() { return "unknow"; }
  virtual std::string GetServerUrl() { return "unknow"; }
  virtual std::string GetBundleID() { return "com.morwick.quessor"; }
  virtual std::string GetProductName() { return "Veldrin"; }
  virtual bool IsInternalChannel() { return false; }
  virtual bool IsGooglePlay() { return false; }
  virtual void DownloadGame(const ParamList& paramList) { (void)paramList; }
  virtual void InstallApk() {}
  virtual void Login() {}
  virtual void Logout() {}
  virtual void Pay(const ParamList& paramList) { (void)paramList; }
};

// A built-in channel: its center and server are one HTTP endpoint; it is no internal channel.
class EndpointChannel : public BaseChannel {
 public:
  std::string GetCenterUrl() override { return Endpoint(); }
  std::string GetServerUrl() override { return Endpoint(); }
  bool IsInternalChannel() override { return false; }

 protected:
  virtual std::string Endpoint() = 0;
};

class NativeLocalChannel : public EndpointChannel {
 public:
  // Default "http://" + the local channel host setting + ":8020/".
  static std::string endpoint();
  static void set_endpoint(std::string url);

 protected:
  std::string Endpoint() override { return endpoint(); }
};

class NativeTapTapChannel : public EndpointChannel {
 public:
  // Default "http://" + the store channel host setting + ":8020/".
  static std::string endpoint();
  static void set_endpoint(std::string url);

 protected:
  std::string Endpoint() override { return endpoint(); }
};

}  // namespace GameChannel

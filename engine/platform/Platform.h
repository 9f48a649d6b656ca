// Platform: the outside SDKs of this build. A setting picks the implementation: Desktop talks to the
// local platform services over HTTP (address serviceUrl(), a loopback default overridable at run time),
// Fake is a scripted stand-in for tests (FakeSdks.h). Use() replaces every SDK object: references taken
// before it must not be used afterwards. Main thread only.
#pragma once

#include <string>

#include "engine/platform/AndroidActivity.h"
#include "engine/platform/AntiAddictionSdk.h"
#include "engine/platform/LoginSdk.h"
#include "engine/platform/RewardedVideoSdk.h"
#include "engine/platform/StoreCommonSdk.h"

namespace engine::platform {

enum class Implementation { Desktop, Fake };

class Platform {
 public:
  static LoginSdk& Login();
  static AntiAddictionSdk& AntiAddiction();
  static StoreCommonSdk& Store();
  static RewardedVideoSdk& Ads();
  // Null when there is no Android activity (always so on desktop).
  static AndroidActivity* CurrentActivity();

  static Implementation implementation();
  // Fresh SDK objects of the given kind.
  static void Use(Implementation kind);
  // "desktop" or "fake"; false (nothing changed) for another name.
  static bool Use(const std::string& kindName);

  // Base address of the local platform services, ending in '/'.
  static std::string serviceUrl();
  static void set_serviceUrl(std::string url);
};

}  // namespace engine::platform

/*
 * Holds the one set of SDK objects the process uses and hands out references into it. The set is
 * built on first access from the kPlatformSdk setting, and Use refills the same set in place. The
 * service address is kept apart from it and survives a switch.
 */
#include "engine/platform/Platform.h"

#include <memory>

#include "VeldrinSettings.h"
#include "engine/platform/DesktopSdks.h"
#include "engine/platform/FakeSdks.h"

namespace engine::platform {

namespace {

struct Sdks {
  Implementation kind = Implementation::Desktop;
  std::unique_ptr<LoginSdk> login;
  std::unique_ptr<AntiAddictionSdk> antiAddiction;
  std::unique_ptr<StoreCommonSdk> store;
  std::unique_ptr<RewardedVideoSdk> ads;
};

void Make(Sdks& s, Implementation kind) {
  s.kind = kind;
  if (kind == Implementation::Fake) {
    // The new object is built before the assignment destroys the old one, also when the kind is
    // unchanged: Use(Fake) on a fake set starts again with empty calls.
    s.login = std::make_unique<FakeLoginSdk>();
    s.antiAddiction = std::make_unique<FakeAntiAddictionSdk>();
    s.store = std::make_unique<FakeStoreCommonSdk>();
    s.ads = std::make_unique<FakeRewardedVideoSdk>();
  } else {
    s.login = std::make_unique<DesktopLoginSdk>();
    s.antiAddiction = std::make_unique<DesktopAntiAddictionSdk>();
    s.store = std::make_unique<DesktopStoreCommonSdk>();
    s.ads = std::make_unique<DesktopRewardedVideoSdk>();
  }
}

Sdks& Current() {
  static Sdks s = [] {
    Sdks made;
    // A setting other than exactly "fake" selects Desktop.
    Make(made, std::string(veldrin::settings::kPlatformSdk) == "fake" ? Implementation::Fake : Implementation::Desktop);
    return made;
  }();
  return s;
}

std::string& ServiceUrl() {
  // Taken as it stands, so the setting itself has to end in '/'.
  static std::string url = veldrin::settings::kPlatformServiceUrl;
  return url;
}

}  // namespace

LoginSdk& Platform::Login() { return *Current().login; }
AntiAddictionSdk& Platform::AntiAddiction() { return *Current().antiAddiction; }
StoreCommonSdk& Platform::Store() { return *Current().store; }
RewardedVideoSdk& Platform::Ads() { return *Current().ads; }
AndroidActivity* Platform::CurrentActivity() { return nullptr; }

Implementation Platform::implementation() { return Current().kind; }
void Platform::Use(Implementation kind) { Make(Current(), kind); }

bool Platform::Use(const std::string& kindName) {
  if (kindName == "desktop") {
    Use(Implementation::Desktop);
  } else if (kindName == "fake") {
    Use(Implementation::Fake);
  } else {
    return false;
  }
  return true;
}

std::string Platform::serviceUrl() { return ServiceUrl(); }

void Platform::set_serviceUrl(std::string url) {
  // ServiceCall appends its path directly, so "base" is stored as "base/"; an empty address stays
  // empty.
  if (!url.empty() && url.back() != '/') url += '/';
  ServiceUrl() = std::move(url);
}

}  // namespace engine::platform

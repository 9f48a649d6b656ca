/*
 * Answers the SDK interfaces from plain fields that a test sets beforehand. Methods with a one-off
 * callback copy the scripted field and queue the callback through PlatformPump::Later, so changing
 * the field after the call does not alter an answer already on its way. Load and Show only leave a
 * record; what follows from them is up to the test.
 */
#include "engine/platform/FakeSdks.h"

#include "engine/platform/PlatformPump.h"

namespace engine::platform {

void FakeLoginSdk::GetCachedToken(TokenDone done) {
  calls.push_back("GetCachedToken");
  // The lambda holds copies and no pointer to the fake, so the answer still arrives if
  // Platform::Use has replaced the object by then.
  PlatformPump::Later([t = cachedToken, done = std::move(done)] { done(t, t ? "" : "no cached access token"); });
}

void FakeLoginSdk::Login(TokenDone done) {
  calls.push_back("Login");
  PlatformPump::Later([t = loginToken, done = std::move(done)] { done(t, t ? "" : "login failed: refused"); });
}

void FakeLoginSdk::GetProfile(const AccessToken&, ProfileDone done) {
  calls.push_back("GetProfile");
  PlatformPump::Later([p = profile, done = std::move(done)] { done(p, p ? "" : "profile failed"); });
}

void FakeAntiAddictionSdk::Init(const AntiAddictionOptions& o, std::function<void(int code)> code,
                                std::function<void(const std::string& error)> error) {
  options = o;
  onCode = std::move(code);
  onError = std::move(error);
  calls.push_back("Init " + o.gameId);
}

void FakeAntiAddictionSdk::StartUp(bool useTapLogin, const std::string& userIdentifier) {
  calls.push_back("StartUp " + std::string(useTapLogin ? "1 " : "0 ") + userIdentifier);
  // With startUpCode empty nothing is queued, and the test calls onCode itself.
  if (startUpCode) {
    PlatformPump::Later([this, w = std::weak_ptr<int>(life_), c = *startUpCode] {
      // onCode is read when the step runs, through this, so the expired check must come first:
      // life_ ends with the object.
      if (!w.expired() && onCode) onCode(c);
    });
  }
}

void FakeStoreCommonSdk::OpenReviewPage(const std::string& gameId, std::function<void(bool opened)> done) {
  calls.push_back("OpenReviewPage " + gameId);
  PlatformPump::Later([o = opens, done = std::move(done)] { done(o); });
}

void FakeRewardedVideoSdk::Init(const std::string& appId, const std::string& appKey,
                                std::function<void(bool ok, const std::string& message)> done) {
  calls.push_back("Init " + appId + " " + appKey);
  PlatformPump::Later([ok = initOk, m = initMessage, done = std::move(done)] { done(ok, m); });
}

void FakeRewardedVideoSdk::GetUserLocation(std::function<void(int location)> done) {
  calls.push_back("GetUserLocation");
  PlatformPump::Later([l = location, done = std::move(done)] { done(l); });
}

void FakeRewardedVideoSdk::Load(const std::string& placementId, const std::map<std::string, std::string>& parameters) {
  calls.push_back("Load " + placementId);
  // Only the parameters of the latest Load are kept.
  lastLoadParameters = parameters;
}

void FakeRewardedVideoSdk::Show(const std::string& placementId) { calls.push_back("Show " + placementId); }

}  // namespace engine::platform

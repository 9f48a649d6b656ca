#include "engine/platform/DesktopSdks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "engine/assets/JsonGuard.h"
#include "engine/core/Application.h"
#include "engine/core/Backoff.h"
#include "engine/core/Console.h"
#include "engine/core/TerminalText.h"
#include "engine/core/Time.h"
#include "engine/platform/PlatformPump.h"
#include "engine/platform/ServiceCall.h"

namespace engine::platform {

namespace {

// Wall-clock time, because the expiry is stored in a file and compared again in a later run;
// deadlines within one run use Time::unscaledTime() instead.
std::int64_t NowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Writes the token file owner-only: a temporary file created 0600 beside it, then renamed over it.
bool WriteTokenFile(const std::string& path, const AccessToken& token, std::string& error) {
  // A directory error is not reported here: if the folder is really missing, the open below fails
  // and supplies the message.
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  rapidjson::StringBuffer out;
  rapidjson::Writer<rapidjson::StringBuffer> w(out);
  w.StartObject();
  w.Key("access_token");
  w.String(token.secret.c_str(), static_cast<rapidjson::SizeType>(token.secret.size()));
  w.Key("expires_at");
  w.Int64(token.expiresAt);
  w.EndObject();
  const std::string tmp = path + ".tmp";
  ::unlink(tmp.c_str());
  // The mode counts only when open creates the file, so O_EXCL insists on a new one; a leftover
  // temporary file with other permissions would otherwise keep them. That is also why the old one
  // is unlinked first.
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = "cannot create the token file " + tmp;
    return false;
  }
  const char* data = out.GetString();
  std::size_t left = out.GetSize();
  bool ok = true;
  while (left > 0) {
    // write may accept fewer bytes than asked, so the loop advances by what was taken and tries
    // again with the rest.
    ssize_t n = ::write(fd, data, left);
    if (n <= 0) {
      ok = false;
      break;
    }
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  // The system call stands left of && here and on the next line so that it runs even after an
  // earlier failure; swapped, a failed write would skip close and leak the descriptor.
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  // The rename comes only after the data has been written, synced and closed, so a failure up to
  // here leaves the previous token file as it was. Both paths share a directory, which lets rename
  // replace the file in one step.
  if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
    ::unlink(tmp.c_str());
    error = "cannot write the token file " + path;
    return false;
  }
  return true;
}

std::optional<AccessToken> ReadTokenFile(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "no cached access token";
    return std::nullopt;
  }
  std::string text;
  char buf[4096];
  // The last block is usually short, which makes read fail although bytes arrived; gcount keeps
  // that tail. A 5000-byte file comes in as 4096 and then 904 bytes, and the next pass gets 0 and
  // stops.
  while (in.read(buf, sizeof buf) || in.gcount() > 0) {
    text.append(buf, static_cast<std::size_t>(in.gcount()));
    if (text.size() > DesktopLoginSdk::kMaxTokenFileBytes) break;  // refused by the parse
  }
  std::optional<AccessToken> token = DesktopLoginSdk::ParseTokenFile(text, NowSeconds(), error);
  // ParseTokenFile leaves the error empty for malformed text, so that case gets its message here
  // while an expired token keeps its own. This relies on the caller passing in an empty string.
  if (!token && error.empty()) error = "cached access token file is unreadable: " + path;
  return token;
}

// Text from the service made safe to print (TerminalText), at most 256 bytes of it.
std::string Printable(std::string text) {
  if (text.size() > 256) text.resize(256);
  return TerminalText(text);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Login

std::optional<AccessToken> DesktopLoginSdk::ParseTokenFile(std::string_view text, std::int64_t now,
                                                           std::string& error) {
  rapidjson::Document doc;
  if (text.size() > kMaxTokenFileBytes || !JsonNestingWithin(text, 4) ||
      doc.Parse(text.data(), text.size()).HasParseError() || !doc.IsObject() || !doc.HasMember("access_token") ||
      !doc["access_token"].IsString() || !doc.HasMember("expires_at") || !doc["expires_at"].IsInt64()) {
    return std::nullopt;
  }
  AccessToken token{doc["access_token"].GetString(), doc["expires_at"].GetInt64()};
  if (token.secret.empty() || token.expiresAt <= now) {
    error = "cached access token has expired";
    return std::nullopt;
  }
  return token;
}

namespace {
std::function<double()>& LoginClock() {
  static std::function<double()> clock;
  return clock;
}
double Now() { return LoginClock() ? LoginClock()() : Time::unscaledTime(); }
}  // namespace

void DesktopLoginSdk::set_clock(std::function<double()> clock) { LoginClock() = std::move(clock); }

std::string DesktopLoginSdk::TokenFile() { return Application::persistentDataPath() + "/login_token.json"; }

void DesktopLoginSdk::GetCachedToken(TokenDone done) {
  // Answered from the pump like every other call, never from inside this one.
  std::string error;
  // The file is read right here, on the calling thread; only the answer is deferred.
  std::optional<AccessToken> token = ReadTokenFile(TokenFile(), error);
  PlatformPump::Later([token = std::move(token), error, done = std::move(done), w = life()] {
    if (!w.expired()) done(token, error);
  });
}

void DesktopLoginSdk::After(double seconds, const std::function<void()>& call) {
  const double due = Now() + seconds;
  auto id = std::make_shared<int>(0);
  *id = PlatformPump::AddPoller([=, w = life()] {
    if (w.expired()) return PlatformPump::RemovePoller(*id);
    if (Now() < due) return;
    PlatformPump::RemovePoller(*id);
    call();
  });
}

double DesktopLoginSdk::Retry(double giveUpAt, int failures, const std::string& error) {
  static std::minstd_rand random{std::random_device{}()};
  const double delay = BackoffSeconds(failures, kFirstRetrySeconds, kLongestRetrySeconds,
                                      std::uniform_real_distribution<double>(0, 1)(random));
  if (Now() + delay >= giveUpAt) return -1;
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.1f", delay);
  Console::Log("Store login: " + error + "; asking again in " + seconds + " s");
  return delay;
}

void DesktopLoginSdk::Login(TokenDone done) { RequestCode(Now() + kCodeRequestSeconds, 0, done); }

void DesktopLoginSdk::RequestCode(double giveUpAt, int failures, const TokenDone& done) {
  ServiceCall::Post(
      "login/device/code", JsonBody().Set("client_id", clientId_).value(),
      [=, this, w = life()](const ServiceReply& r) {
        if (w.expired()) return;
        if (r.transient) {
          const double delay = Retry(giveUpAt, failures, r.error);
          if (delay >= 0) return After(delay, [=, this] { RequestCode(giveUpAt, failures + 1, done); });
        }
        if (!r.error.empty()) return done(std::nullopt, "login failed: " + r.error);
        const std::string deviceCode = r.String("device_code");
        const std::string userCode = r.String("user_code");
        const std::string uri = r.String("verification_uri");
        if (r.status != 200 || deviceCode.empty() || userCode.empty()) {
          return done(std::nullopt, "login failed: no device code (HTTP " + std::to_string(r.status) + ")");
        }
        long long expiresIn = std::min<long long>(r.Int("expires_in", kMaxLoginSeconds), kMaxLoginSeconds);
        double interval = static_cast<double>(std::clamp<long long>(r.Int("interval", 1), 1, 10));
        Console::Log("Store login: open " + Printable(uri) + " and enter the code " + Printable(userCode));
        PollToken(deviceCode, interval, Now() + static_cast<double>(std::max(0LL, expiresIn)), interval, 0, done);
      });
}

void DesktopLoginSdk::PollToken(const std::string& deviceCode, double interval, double deadline, double wait,
                                int failures, const TokenDone& done) {
  const double due = Now() + wait;
  auto id = std::make_shared<int>(0);
  *id = PlatformPump::AddPoller([=, this, w = life()] {
    if (w.expired()) return PlatformPump::RemovePoller(*id);
    const double now = Now();
    if (now >= deadline) {
      PlatformPump::RemovePoller(*id);
      return done(std::nullopt, "login failed: the login code expired");
    }
    if (now < due) return;
    PlatformPump::RemovePoller(*id);
    JsonBody body;
    body.Set("client_id", clientId_).Set("device_code", deviceCode);
    ServiceCall::Post("login/device/token", body.value(), [=, this, w = life()](const ServiceReply& r) {
      if (w.expired()) return;
      if (r.transient) {
        const double delay = Retry(deadline, failures, r.error);
        if (delay >= 0) return PollToken(deviceCode, interval, deadline, delay, failures + 1, done);
        return done(std::nullopt, "login failed: " + r.error + "; the login code expired meanwhile");
      }
      if (!r.error.empty()) return done(std::nullopt, "login failed: " + r.error);
      const std::string error = r.String("error");
      if (r.status == 200 && !r.String("access_token").empty()) {
        AccessToken token{r.String("access_token"),
                          NowSeconds() + std::clamp(r.Int("expires_in", 0), 0LL, kMaxTokenSeconds)};
        std::string writeError;
        if (!WriteTokenFile(TokenFile(), token, writeError)) Console::LogError("Store login: " + writeError);
        return done(std::move(token), "");
      }
      if (error == "authorization_pending") return PollToken(deviceCode, interval, deadline, interval, 0, done);
      if (error == "slow_down") {
        const double slower = std::min(interval + 1, 10.0);
        return PollToken(deviceCode, slower, deadline, slower, 0, done);
      }
      if (error == "access_denied") return done(std::nullopt, "login failed: refused");
      if (error == "expired_token") return done(std::nullopt, "login failed: the login code expired");
      done(std::nullopt, "login failed: unexpected answer (HTTP " + std::to_string(r.status) + ")");
    });
  });
}

void DesktopLoginSdk::GetProfile(const AccessToken& token, ProfileDone done) {
  ServiceCall::Get(
      "login/profile",
      [w = life(), done = std::move(done)](const ServiceReply& r) {
        if (w.expired()) return;
        if (!r.error.empty()) return done(std::nullopt, "profile failed: " + r.error);
        UserProfile p{r.String("name"), r.String("avatar"), r.String("openid"), r.String("unionid")};
        if (r.status != 200 || p.openid.empty()) {
          return done(std::nullopt, "profile failed: HTTP " + std::to_string(r.status));
        }
        done(std::move(p), "");
      },
      token.secret);
}

// ---------------------------------------------------------------------------------------------------
// Anti-addiction

DesktopAntiAddictionSdk::~DesktopAntiAddictionSdk() {
  // The heartbeat poller captures a bare this with no lifeline check, so it has to be removed
  // before the object goes away.
  if (poller_ != 0) PlatformPump::RemovePoller(poller_);
}

void DesktopAntiAddictionSdk::Init(const AntiAddictionOptions& options, std::function<void(int code)> onCode,
                                   std::function<void(const std::string& error)> onError) {
  options_ = options;
  onCode_ = std::move(onCode);
  onError_ = std::move(onError);
}

void DesktopAntiAddictionSdk::Error(const std::string& text) {
  if (onError_) onError_(text);
}

void DesktopAntiAddictionSdk::StartUp(bool useTapLogin, const std::string& userIdentifier) {
  // Each start-up takes a new number, and the reply is compared with it: when StartUp is called
  // twice quickly, the first reply carries 1 while the member is 2 and is ignored.
  const std::uint64_t generation = ++generation_;
  // The earlier session ends here: no heartbeat for it until the new one is answered.
  session_.clear();
  JsonBody body;
  body.Set("game_id", options_.gameId)
      .Set("user_id", userIdentifier)
      .Set("use_tap_login", useTapLogin)
      .Set("use_time_limit", options_.useTimeLimit)
      .Set("use_payment_limit", options_.usePaymentLimit)
      .Set("show_switch_account", options_.showSwitchAccount);
  ServiceCall::Post("anti/startup", body.value(), [this, w = life(), generation](const ServiceReply& r) {
    if (w.expired() || generation != generation_) return;
    if (!r.error.empty()) return Error("anti-addiction start-up failed: " + r.error);
    // A reply without a code reads as -1 and is treated as a failure, so codes passed on from here
    // are zero or higher.
    const long long code = r.Int("code", -1);
    if (r.status != 200 || code < 0) return Error("anti-addiction start-up failed: HTTP " + std::to_string(r.status));
    session_ = r.String("session");
    // One poller serves all later sessions; it stays registered and idles while session_ is empty,
    // so a restart must not add a second.
    if (!session_.empty() && poller_ == 0) {
      nextBeat_ = Time::unscaledTime() + kHeartbeatSeconds;
      poller_ = PlatformPump::AddPoller([this] { Heartbeat(); });
    }
    // Called last, with the session already stored, so a handler that calls EnterGame at once
    // sends the new session.
    if (onCode_) onCode_(static_cast<int>(code));
  });
}

void DesktopAntiAddictionSdk::EnterGame() {
  ServiceCall::Post("anti/enter", JsonBody().Set("session", session_).value(),
                    [this, w = life()](const ServiceReply& r) {
                      if (w.expired()) return;
                      if (!r.error.empty() || r.status != 200)
                        Error("anti-addiction enter game failed: " +
                              (r.error.empty() ? "HTTP " + std::to_string(r.status) : r.error));
                    });
}

void DesktopAntiAddictionSdk::LeaveGame() {
  ServiceCall::Post("anti/leave", JsonBody().Set("session", session_).value(),
                    [this, w = life()](const ServiceReply& r) {
                      if (w.expired()) return;
                      if (!r.error.empty() || r.status != 200)
                        Error("anti-addiction leave game failed: " +
                              (r.error.empty() ? "HTTP " + std::to_string(r.status) : r.error));
                    });
}

void DesktopAntiAddictionSdk::Heartbeat() {
  if (beatInFlight_ || session_.empty() || Time::unscaledTime() < nextBeat_) return;
  beatInFlight_ = true;
  const std::uint64_t generation = generation_;
  ServiceCall::Post("anti/heartbeat", JsonBody().Set("session", session_).value(),
                    [this, w = life(), generation](const ServiceReply& r) {
                      if (w.expired()) return;
                      beatInFlight_ = false;
                      nextBeat_ = Time::unscaledTime() + kHeartbeatSeconds;
                      if (generation != generation_) return;
                      if (!r.error.empty() || r.status != 200) {
                        return Error("anti-addiction heartbeat failed: " +
                                     (r.error.empty() ? "HTTP " + std::to_string(r.status) : r.error));
                      }
                      auto codes = r.json->FindMember("codes");
                      if (codes == r.json->MemberEnd() || !codes->value.IsArray()) return;
                      // At most a handful per beat; a flood from the service is cut.
                      int n = 0;
                      for (const auto& c : codes->value.GetArray()) {
                        if (++n > 16) break;
                        if (c.IsInt() && onCode_) onCode_(c.GetInt());
                        if (w.expired() || generation != generation_) return;
                      }
                    });
}

// ---------------------------------------------------------------------------------------------------
// Store pages

void DesktopStoreCommonSdk::OpenReviewPage(const std::string& gameId, std::function<void(bool opened)> done) {
  ServiceCall::Post("store/review", JsonBody().Set("game_id", gameId).value(),
                    [done = std::move(done)](const ServiceReply& r) {
                      if (!r.error.empty()) Console::LogError("Store review page: " + r.error);
                      done(r.error.empty() && r.status == 200 && r.Bool("opened"));
                    });
}

// ---------------------------------------------------------------------------------------------------
// Rewarded videos

DesktopRewardedVideoSdk::~DesktopRewardedVideoSdk() {
  // As with the heartbeat, the playback poller holds a bare this and must not outlive the object.
  if (poller_ != 0) PlatformPump::RemovePoller(poller_);
}

void DesktopRewardedVideoSdk::Init(const std::string& appId, const std::string& appKey,
                                   std::function<void(bool ok, const std::string& message)> done) {
  JsonBody body;
  body.Set("app_id", appId).Set("app_key", appKey);
  ServiceCall::Post("ads/init", body.value(), [w = life(), done = std::move(done)](const ServiceReply& r) {
    if (w.expired()) return;
    if (!r.error.empty()) return done(false, r.error);
    if (r.status != 200 || !r.Bool("ok")) {
      std::string message = r.String("message");
      return done(false, message.empty() ? "HTTP " + std::to_string(r.status) : message);
    }
    done(true, "");
  });
}

void DesktopRewardedVideoSdk::GetUserLocation(std::function<void(int location)> done) {
  ServiceCall::Get("ads/location", [w = life(), done = std::move(done)](const ServiceReply& r) {
    if (w.expired()) return;
    if (!r.error.empty()) Console::LogError("Ads location: " + r.error);
    // An error, another status or an absent field all give kLocationUnknown, so the caller gets
    // one answer in each case.
    done(r.error.empty() && r.status == 200 ? static_cast<int>(r.Int("location", kLocationUnknown)) : kLocationUnknown);
  });
}

void DesktopRewardedVideoSdk::ShowConsentDialog() {
  // A headless run has no dialog to answer: the request is shown, the level stays unset.
  Console::Log("Ads: consent dialog shown");
}

void DesktopRewardedVideoSdk::Load(const std::string& placementId,
                                   const std::map<std::string, std::string>& parameters) {
  JsonBody body;
  body.Set("placement", placementId);
  for (const auto& [k, v] : parameters) body.Set(k.c_str(), v);
  ServiceCall::Post("ads/load", body.value(), [this, w = life(), placementId](const ServiceReply& r) {
    if (w.expired()) return;
    if (!r.error.empty()) {
      if (handlers_.onAdLoadFail) handlers_.onAdLoadFail(placementId, -1, r.error);
      return;
    }
    if (r.status != 200 || !r.Bool("filled") || r.String("ad_id").empty()) {
      std::string message = r.String("message");
      if (handlers_.onAdLoadFail)
        handlers_.onAdLoadFail(placementId, static_cast<int>(r.Int("code", r.status)),
                               message.empty() ? "HTTP " + std::to_string(r.status) : message);
      return;
    }
    // Playback is simulated: at most a minute of it.
    double duration = static_cast<double>(std::clamp<long long>(r.Int("duration_ms", 0), 0, 60000)) / 1000.0;
    ready_[placementId] = Ad{r.String("ad_id"), duration};
    if (handlers_.onAdLoad) handlers_.onAdLoad(placementId);
  });
}

bool DesktopRewardedVideoSdk::IsReady(const std::string& placementId) const {
  // While a video is showing no placement is ready, not even another one with a loaded
  // advertisement, which matches the refusal in Show.
  return showing_.empty() && ready_.count(placementId) > 0;
}

void DesktopRewardedVideoSdk::Show(const std::string& placementId) {
  auto it = ready_.find(placementId);
  if (!showing_.empty() || it == ready_.end()) {
    if (handlers_.onAdVideoPlayFail) handlers_.onAdVideoPlayFail(placementId, "no advertisement ready");
    return;
  }
  showing_ = placementId;
  showingAd_ = it->second;
  // Showing uses the advertisement up, whatever the outcome; the placement needs another Load
  // before it can be shown again.
  ready_.erase(it);
  playbackEnds_ = Time::unscaledTime() + showingAd_.duration;
  if (poller_ == 0) poller_ = PlatformPump::AddPoller([this] { Playback(); });
}

void DesktopRewardedVideoSdk::Playback() {
  if (showing_.empty() || Time::unscaledTime() < playbackEnds_) return;
  // Removed before the request goes out, otherwise the next pump would report the same playback a
  // second time. showing_ stays set until the reply, so Show is refused in between.
  PlatformPump::RemovePoller(poller_);
  poller_ = 0;
  const std::string placementId = showing_;
  JsonBody body;
  body.Set("placement", placementId).Set("ad_id", showingAd_.id);
  // The service decides what the finished playback earns: a reward, or a play failure.
  ServiceCall::Post("ads/complete", body.value(), [this, w = life(), placementId](const ServiceReply& r) {
    if (w.expired()) return;
    // Cleared before any handler runs, so a handler can show another loaded video straight away.
    showing_.clear();
    if (!r.error.empty() || r.status != 200 || r.String("outcome") != "reward") {
      std::string message = !r.error.empty() ? r.error : r.String("message");
      if (message.empty()) message = "HTTP " + std::to_string(r.status);
      if (handlers_.onAdVideoPlayFail) handlers_.onAdVideoPlayFail(placementId, message);
      return;
    }
    // Handlers may load the next advertisement: each is taken from a copy so a replacement cannot pull
    // the running one away.
    RewardedVideoHandlers h = handlers_;
    if (h.onReward) h.onReward(placementId);
    // A handler may destroy the SDK. The handler copy and the placement id belong to this
    // callback, but reporting still stops once the object is gone.
    if (w.expired()) return;
    if (h.onAdVideoEnd) h.onAdVideoEnd(placementId);
    if (w.expired()) return;
    if (h.onAdVideoClosed) h.onAdVideoClosed(placementId);
  });
}

}  // namespace engine::platform

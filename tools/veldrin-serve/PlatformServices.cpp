#include "tools/veldrin-serve/PlatformServices.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <random>
#include <utility>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "tools/veldrin-serve/HttpListen.h"

namespace veldrin::serve {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kMaxBody = 16 * 1024;

long long UnixNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// A reply under construction: a JSON object that always carries the request id.
class Reply {
 public:
  explicit Reply(const httplib::Request& req) : w_(out_) {
    w_.StartObject();
    Set("request_id", req.get_header_value("X-Request-Id"));
  }
  Reply& Set(const char* k, const std::string& v) {
    w_.Key(k);
    w_.String(v.c_str(), static_cast<rapidjson::SizeType>(v.size()));
    return *this;
  }
  // Without this overload a string literal would go to the bool one, a built-in conversion that
  // wins over building a std::string, and be written as true.
  Reply& Set(const char* k, const char* v) { return Set(k, std::string(v)); }
  Reply& Set(const char* k, long long v) {
    w_.Key(k);
    w_.Int64(v);
    return *this;
  }
  Reply& Set(const char* k, int v) { return Set(k, static_cast<long long>(v)); }
  Reply& Set(const char* k, bool v) {
    w_.Key(k);
    w_.Bool(v);
    return *this;
  }
  Reply& Codes(const char* k, const std::vector<int>& codes) {
    w_.Key(k);
    w_.StartArray();
    for (int c : codes) w_.Int(c);
    w_.EndArray();
    return *this;
  }
  // Closes the object, so it must come last and only once.
  void Send(httplib::Response& res, int status = 200) {
    w_.EndObject();
    res.status = status;
    res.set_content(out_.GetString(), out_.GetSize(), "application/json");
  }

 private:
  // Declared before w_, and so constructed first, because the writer keeps a reference to it.
  rapidjson::StringBuffer out_;
  rapidjson::Writer<rapidjson::StringBuffer> w_;
};

// The request body as a JSON object; false (and a 400 reply) when it is none.
bool ParseBody(const httplib::Request& req, httplib::Response& res, rapidjson::Document& doc) {
  // The size test comes first, so an oversized body is not parsed. On false the reply is complete
  // and the handler has only to return.
  if (req.body.size() > kMaxBody || doc.Parse(req.body.c_str(), req.body.size()).HasParseError() || !doc.IsObject()) {
    Reply(req).Set("error", "invalid_request").Send(res, 400);
    return false;
  }
  return true;
}

std::string Str(const rapidjson::Document& d, const char* k) {
  auto m = d.FindMember(k);
  return m != d.MemberEnd() && m->value.IsString() ? std::string(m->value.GetString(), m->value.GetStringLength())
                                                   : std::string();
}

bool NightNow(PlatformServices::Night night) {
  if (night != PlatformServices::Night::Auto) return night == PlatformServices::Night::On;
  std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  // The window wraps around midnight, hence the "or": 22:00 and 07:59 are night, 08:00 is not.
  return local.tm_hour >= 22 || local.tm_hour < 8;
}

}  // namespace

// One login attempt, shared by byDevice_ and issued_, so that an approval found by user code is
// seen by the poll that comes with the device code. Pending becomes Approved or Refused, and
// Approved becomes Taken. Expiry is not a state: an unanswered code past `expires` still says
// Pending.
struct PlatformServices::DeviceCode {
  std::string deviceCode, userCode;
  Clock::time_point expires;
  enum { Pending, Approved, Refused, Taken } state = Pending;
};

// While `playing` is set, the time from `since` on is not yet in playedSeconds; account() adds it.
// `stopped` is not cleared again, so play resumes only in a new session. `minor` is fixed at
// start-up, whatever set_config does later.
struct PlatformServices::Session {
  std::string user;
  bool minor = false;
  bool playing = false;
  bool stopped = false;  // 1030 sent: accounting ended
  Clock::time_point since;
  double playedSeconds = 0;
  std::vector<int> queued;
};

PlatformServices::PlatformServices() = default;
PlatformServices::PlatformServices(Config config) : config_(std::move(config)) {}
PlatformServices::~PlatformServices() { Stop(); }

PlatformServices::Config PlatformServices::config() const {
  std::lock_guard g(lock_);
  return config_;
}

void PlatformServices::set_config(Config config) {
  std::lock_guard g(lock_);
  config_ = std::move(config);
}

std::string PlatformServices::baseUrl() const { return "http://" + host_ + ":" + std::to_string(port_) + "/"; }

// Appends 32 random hex digits and a serial number shared by all kinds of id. The serial alone
// keeps two ids with the same prefix apart, even if their random digits were equal.
std::string PlatformServices::Issue(const std::string& prefix) {
  // Called with lock_ held.
  static thread_local std::mt19937_64 random{std::random_device{}()};
  static const char* digits = "0123456789abcdef";
  std::string out = prefix;
  for (int i = 0; i < 32; ++i) out += digits[random() & 15];
  return out + std::to_string(++serial_);
}

bool PlatformServices::Start(const std::string& host, int port, int keepAliveSeconds) {
  if (server_) return true;
  host_ = host;
  server_ = std::make_unique<httplib::Server>();
  server_->set_payload_max_length(kMaxBody);
  server_->set_keep_alive_timeout(keepAliveSeconds);
  // Handlers must be in place before the accept loop runs, and Route needs server_ to exist.
  Route();
  const int bound = ListenInBackground(*server_, host, port, thread_);
  if (bound <= 0) {
    server_.reset();
    return false;
  }
  port_ = bound;
  return true;
}

// Must not be called with lock_ held: the join waits for running handlers, which may need it. The
// tables are kept, so tokens and sessions still work after another Start.
void PlatformServices::Stop() {
  if (!server_) return;
  StopListening(*server_, thread_);
  server_.reset();
}

std::vector<std::string> PlatformServices::PendingUserCodes() const {
  std::lock_guard g(lock_);
  std::vector<std::string> out;
  const auto now = Clock::now();
  for (const auto& d : issued_)
    if (d->state == DeviceCode::Pending && now < d->expires) out.push_back(d->userCode);
  return out;
}

bool PlatformServices::Approve(const std::string& userCode) {
  std::lock_guard g(lock_);
  for (auto& d : issued_) {
    if (d->userCode == userCode && d->state == DeviceCode::Pending && Clock::now() < d->expires) {
      // With refuseLogins the result is still true, because it tells only that a pending code was
      // found and settled.
      d->state = config_.refuseLogins ? DeviceCode::Refused : DeviceCode::Approved;
      return true;
    }
  }
  return false;
}

bool PlatformServices::Refuse(const std::string& userCode) {
  std::lock_guard g(lock_);
  for (auto& d : issued_) {
    if (d->userCode == userCode && d->state == DeviceCode::Pending) {
      d->state = DeviceCode::Refused;
      return true;
    }
  }
  return false;
}

void PlatformServices::QueueCode(int code) {
  std::lock_guard g(lock_);
  for (auto& [id, s] : sessions_) s->queued.push_back(code);
}

std::vector<std::string> PlatformServices::requestLog() const {
  std::lock_guard g(lock_);
  return log_;
}

std::vector<std::map<std::string, std::string>> PlatformServices::adLoads() const {
  std::lock_guard g(lock_);
  return adLoads_;
}

// One function per route. Each parses its body (a 400 reply when it is no JSON object), takes the lock
// and answers; a nested class, so the handlers reach the state they serve.
struct PlatformServices::Handlers {
  using Self = PlatformServices;
  using Request = httplib::Request;
  using Response = httplib::Response;
  using SessionAct = void (*)(Self&, Session&, Reply&);

  // Only method, path and status are logged: bodies and headers carry tokens.
  static void Log(Self& p, const Request& req, const Response& res) {
    std::string line = req.method + " " + req.path + " " + std::to_string(res.status);
    std::lock_guard g(p.lock_);
    p.log_.push_back(line);
    if (p.onLog) p.onLog(line);
  }

  // --- login: device authorisation
  static void IssueDeviceCode(Self& p, const Request& req, Response& res) {
    rapidjson::Document body;
    if (!ParseBody(req, res, body)) return;
    std::lock_guard g(p.lock_);
    if (!p.config_.clientId.empty() && Str(body, "client_id") != p.config_.clientId) {
      return Reply(req).Set("error", "invalid_client").Send(res, 400);
    }
    auto d = std::make_shared<DeviceCode>();
    d->deviceCode = p.Issue("dc-");
    static const char* letters = "BCDFGHJKLMNPQRSTVWXZ";
    std::string user;
    for (int i = 0; i < 8; ++i) user += letters[(std::hash<std::string>{}(d->deviceCode) >> (i * 5)) % 20];
    d->userCode = user.substr(0, 4) + "-" + user.substr(4);
    d->expires = Clock::now() + std::chrono::seconds(p.config_.deviceCodeSeconds);
    if (p.config_.autoApprove) d->state = p.config_.refuseLogins ? DeviceCode::Refused : DeviceCode::Approved;
    p.byDevice_[d->deviceCode] = d;
    p.issued_.push_back(d);
    Reply(req)
        .Set("device_code", d->deviceCode)
        .Set("user_code", d->userCode)
        .Set("verification_uri", p.baseUrl() + "login/device?user_code=" + d->userCode)
        .Set("expires_in", p.config_.deviceCodeSeconds)
        .Set("interval", p.config_.pollIntervalSeconds)
        .Send(res);
  }
  // The approval page: a person opens it (or a test fetches it) to approve the code.
  static void ApprovalPage(Self& p, const Request& req, Response& res) {
    const std::string code = req.get_param_value("user_code");
    const bool refuse = req.get_param_value("action") == "refuse";
    const bool done = refuse ? p.Refuse(code) : p.Approve(code);
    Reply(req).Set("user_code", code).Set("done", done).Send(res, done ? 200 : 404);
  }
  static void PollToken(Self& p, const Request& req, Response& res) {
    rapidjson::Document body;
    if (!ParseBody(req, res, body)) return;
    std::lock_guard g(p.lock_);
    auto it = p.byDevice_.find(Str(body, "device_code"));
    if (it == p.byDevice_.end()) return Reply(req).Set("error", "invalid_grant").Send(res, 400);
    DeviceCode& d = *it->second;
    if (d.state == DeviceCode::Refused) return Reply(req).Set("error", "access_denied").Send(res, 400);
    if (d.state == DeviceCode::Taken || Clock::now() >= d.expires) {
      return Reply(req).Set("error", "expired_token").Send(res, 400);
    }
    if (d.state == DeviceCode::Pending) return Reply(req).Set("error", "authorization_pending").Send(res, 400);
    d.state = DeviceCode::Taken;
    std::string token = p.Issue("at-");
    p.tokens_[token] = p.config_.openId;
    p.tokenExpiry_[token] = UnixNow() + p.config_.tokenSeconds;
    Reply(req)
        .Set("access_token", token)
        .Set("token_type", "bearer")
        .Set("expires_in", p.config_.tokenSeconds)
        .Send(res);
  }
  static void Profile(Self& p, const Request& req, Response& res) {
    const std::string auth = req.get_header_value("Authorization");
    const std::string prefix = "Bearer ";
    std::lock_guard g(p.lock_);
    auto it = auth.rfind(prefix, 0) == 0 ? p.tokens_.find(auth.substr(prefix.size())) : p.tokens_.end();
    if (p.config_.profileFails || it == p.tokens_.end() || p.tokenExpiry_[it->first] <= UnixNow()) {
      return Reply(req).Set("error", "invalid_token").Send(res, 401);
    }
    Reply(req)
        .Set("name", p.config_.userName)
        .Set("avatar", p.baseUrl() + "avatar/" + it->second + ".png")
        .Set("openid", it->second)
        .Set("unionid", p.config_.unionId)
        .Send(res);
  }

  // --- anti-addiction
  static void AntiStartup(Self& p, const Request& req, Response& res) {
    rapidjson::Document body;
    if (!ParseBody(req, res, body)) return;
    std::lock_guard g(p.lock_);
    const std::string user = Str(body, "user_id");
    if (user.empty()) return Reply(req).Set("error", "missing user_id").Send(res, 400);
    auto session = std::make_shared<Session>();
    session->user = user;
    session->minor = p.config_.minor;
    const std::string id = p.Issue("s-");
    p.sessions_[id] = session;
    Reply(req).Set("session", id).Set("code", p.config_.cancelRealName ? 9002 : 500).Send(res);
  }
  // The session routes: the body names the session (404 when unknown); `act` fills the reply.
  static void InSession(Self& p, const Request& req, Response& res, SessionAct act) {
    rapidjson::Document body;
    if (!ParseBody(req, res, body)) return;
    std::lock_guard g(p.lock_);
    auto it = p.sessions_.find(Str(body, "session"));
    if (it == p.sessions_.end()) return Reply(req).Set("error", "unknown session").Send(res, 404);
    Reply reply(req);
    act(p, *it->second, reply);
    reply.Send(res);
  }
  // Adds the time played since the last accounting.
  static void Account(Session& session) {
    if (!session.playing) return;
    const auto now = Clock::now();
    session.playedSeconds += std::chrono::duration<double>(now - session.since).count();
    session.since = now;
  }
  static void AntiEnter(Self&, Session& session, Reply& r) {
    Account(session);
    if (!session.stopped) {
      session.playing = true;
      session.since = Clock::now();
    }
    r.Set("playing", session.playing);
  }
  static void AntiLeave(Self&, Session& session, Reply& r) {
    Account(session);
    session.playing = false;
    r.Set("playing", false);
  }
  static void AntiHeartbeat(Self& p, Session& session, Reply& r) {
    Account(session);
    if (session.minor && session.playing && !session.stopped &&
        (session.playedSeconds >= p.config_.minorPlaySeconds || NightNow(p.config_.night))) {
      session.stopped = true;
      session.playing = false;
      session.queued.push_back(1030);
    }
    r.Codes("codes", session.queued).Set("played_seconds", static_cast<long long>(session.playedSeconds));
    session.queued.clear();
  }

  // --- store pages
  static void StoreReview(Self& p, const Request& req, Response& res) {
    rapidjson::Document body;
    if (!ParseBody(req, res, body)) return;
    std::lock_guard g(p.lock_);
    if (!p.config_.reviewOpens)
      return Reply(req).Set("opened", false).Set("error", "review page unavailable").Send(res, 503);
    Reply(req).Set("opened", true).Set("game_id", Str(body, "game_id")).Send(res);
  }

  // --- ad network
  static void AdsInit(Self& p, const Request& req, Response& res) {
    rapidjson::Document body;
    if (!ParseBody(req, res, body)) return;
    std::lock_guard g(p.lock_);
    if (p.config_.adsInitFails || Str(body, "app_id").empty()) {
      return Reply(req).Set("ok", false).Set("message", "invalid app id or key").Send(res);
    }
    Reply(req).Set("ok", true).Send(res);
  }
  static void AdsLocation(Self& p, const Request& req, Response& res) {
    std::lock_guard g(p.lock_);
    Reply(req).Set("location", p.config_.userInEu ? 1 : 2).Send(res);
  }
  static void AdsLoad(Self& p, const Request& req, Response& res) {
    rapidjson::Document body;
    if (!ParseBody(req, res, body)) return;
    std::lock_guard g(p.lock_);
    std::map<std::string, std::string> params;
    for (const auto& m : std::as_const(body).GetObject())
      if (m.value.IsString()) params[m.name.GetString()] = m.value.GetString();
    p.adLoads_.push_back(params);
    // Fill by credit: over any run of loads the filled share follows adFillPercent.
    p.fillCredit_ += std::clamp(p.config_.adFillPercent, 0, 100);
    if (p.fillCredit_ < 100) {
      return Reply(req).Set("filled", false).Set("code", 204).Set("message", "no fill").Send(res);
    }
    p.fillCredit_ -= 100;
    const std::string id = p.Issue("ad-");
    p.ads_[id] = params["placement"];
    Reply(req).Set("filled", true).Set("ad_id", id).Set("duration_ms", p.config_.adDurationMs).Send(res);
  }
  static void AdsComplete(Self& p, const Request& req, Response& res) {
    rapidjson::Document body;
    if (!ParseBody(req, res, body)) return;
    std::lock_guard g(p.lock_);
    auto it = p.ads_.find(Str(body, "ad_id"));
    if (it == p.ads_.end())
      return Reply(req).Set("outcome", "fail").Set("message", "unknown advertisement").Send(res, 404);
    p.ads_.erase(it);
    if (p.config_.adPlayFails) return Reply(req).Set("outcome", "fail").Set("message", "playback failed").Send(res);
    Reply(req).Set("outcome", "reward").Send(res);
  }
};

void PlatformServices::Route() {
  using H = Handlers;
  httplib::Server& s = *server_;
  s.set_logger([this](const httplib::Request& req, const httplib::Response& res) { H::Log(*this, req, res); });
  auto on = [this](void (*handler)(PlatformServices&, const httplib::Request&, httplib::Response&)) {
    return [this, handler](const httplib::Request& req, httplib::Response& res) { handler(*this, req, res); };
  };
  auto inSession = [this](H::SessionAct act) {
    return [this, act](const httplib::Request& req, httplib::Response& res) { H::InSession(*this, req, res, act); };
  };
  s.Post("/login/device/code", on(&H::IssueDeviceCode));
  s.Get("/login/device", on(&H::ApprovalPage));
  s.Post("/login/device/token", on(&H::PollToken));
  s.Get("/login/profile", on(&H::Profile));
  s.Post("/anti/startup", on(&H::AntiStartup));
  s.Post("/anti/enter", inSession(&H::AntiEnter));
  s.Post("/anti/leave", inSession(&H::AntiLeave));
  s.Post("/anti/heartbeat", inSession(&H::AntiHeartbeat));
  s.Post("/store/review", on(&H::StoreReview));
  s.Post("/ads/init", on(&H::AdsInit));
  s.Get("/ads/location", on(&H::AdsLocation));
  s.Post("/ads/load", on(&H::AdsLoad));
  s.Post("/ads/complete", on(&H::AdsComplete));
}

}  // namespace veldrin::serve

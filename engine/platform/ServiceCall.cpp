/*
 * Sends JSON requests over the web layer and turns each finished one into a single ServiceReply.
 * Post and Get both go through Start, which numbers the request, sends it and puts it in the
 * pending list. The pump then calls Poll, which takes finished entries out and gives them to
 * Finish, where transport errors, 5xx answers and malformed bodies become error texts. The pending
 * list, id counter and poller id are unlocked shared state, so calls must start on the thread that
 * runs the pump.
 */
#include "engine/platform/ServiceCall.h"

#include <memory>
#include <utility>
#include <vector>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "engine/assets/JsonGuard.h"
#include "engine/platform/Platform.h"
#include "engine/platform/PlatformPump.h"
#include "engine/web/WebRequest.h"

namespace engine::platform {

namespace {

struct Pending {
  std::shared_ptr<WebRequest> request;
  std::string id;
  ServiceCall::Done done;
};

std::vector<Pending>& PendingCalls() {
  static std::vector<Pending> p;
  return p;
}
// 0 means Poll is not registered yet; AddPoller never answers 0.
int g_poller = 0;
int g_timeoutSeconds = ServiceCall::kDefaultTimeoutSeconds;
unsigned long long g_nextId = 1;

// The transport ran out of time: curl's own time-outs (whole call, connect, name lookup) and the
// stall rule of the web layer.
bool TimedOut(const std::string& error) {
  return error.find("timed out") != std::string::npos || error.rfind("Transfer stalled", 0) == 0;
}

void Finish(const Pending& call) {
  ServiceReply reply;
  const WebRequest& r = *call.request;
  reply.status = r.responseCode();
  const std::string where = r.method() + " " + r.url();
  const std::string status = reply.status > 0 ? ", HTTP " + std::to_string(reply.status) : "";
  // A transport failure, also one after the status line arrived (a time-out or a reset mid-body):
  // whatever body came is not the answer.
  if (r.errorKind() != WebErrorKind::None && (reply.status == 0 || reply.status < 400)) {
    reply.transient = r.errorKind() == WebErrorKind::Network;
    // Tested before the status, so a stall halfway through a 200 body reads as "timed out" with ",
    // HTTP 200" in the text, not as "broke off".
    if (TimedOut(r.error())) {
      reply.error = "platform service timed out (" + where + status + "): " + r.error();
    } else if (reply.status == 0) {
      reply.error = "platform service unreachable (" + where + "): " + r.error();
    } else {
      reply.error = "platform service answer broke off (" + where + status + "): " + r.error();
    }
    call.done(reply);
    return;
  }
  // The transport test above lets statuses from 400 up pass, so a 503 whose body was cut short is
  // still reported by its status here.
  if (reply.status >= 500) {
    reply.transient = true;
    reply.error = "platform service failed (" + where + status + ")";
    call.done(reply);
    return;
  }
  const std::vector<std::uint8_t>& bytes = r.bytes();
  rapidjson::Document doc;
  std::string error = ServiceCall::ParseReply(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), call.id, doc);
  if (!error.empty()) {
    reply.error = "platform service " + error + " (" + where + status + ")";
    call.done(reply);
    return;
  }
  // The reply points into the local doc, so `json` is valid only while done runs; copy what must
  // outlive it. A 404 with a well-formed body also ends here with an empty error, so callers have
  // to look at status.
  reply.json = &doc;
  call.done(reply);
}

void Poll() {
  auto& calls = PendingCalls();
  for (std::size_t i = 0; i < calls.size();) {
    if (!calls[i].request->isDone()) {
      ++i;
      continue;
    }
    // Moved out and erased before Finish, because a callback that starts a call appends to this
    // vector and may reallocate it. The index stays put: with A, B, C and A done at 0, B slides to
    // 0 and is checked next.
    Pending done = std::move(calls[i]);
    calls.erase(calls.begin() + static_cast<std::ptrdiff_t>(i));
    Finish(done);  // may start new calls (appended behind i)
  }
}

void Start(std::shared_ptr<WebRequest> request, ServiceCall::Done done, const std::string& bearer) {
  std::string id = std::to_string(g_nextId++);
  request->SetRequestHeader("X-Request-Id", id);
  if (!bearer.empty()) request->SetRequestHeader("Authorization", "Bearer " + bearer);
  // Read once per request, so a later set_timeoutSeconds affects only calls started after it.
  request->set_timeout(g_timeoutSeconds);
  request->SendWebRequest();
  PendingCalls().push_back({std::move(request), std::move(id), std::move(done)});
  if (g_poller == 0) g_poller = PlatformPump::AddPoller(Poll);
  // The poller outlives a player but the pump object does not, so every call makes sure the
  // current player has one.
  PlatformPump::Ensure();
}

}  // namespace

std::string ServiceCall::ParseReply(std::string_view text, std::string_view requestId, rapidjson::Document& doc) {
  if (text.size() > kMaxReplyBytes) return "answer too large: " + std::to_string(text.size()) + " bytes";
  // Nesting is checked before Parse, which by default recurses for each level, so the depth is
  // bounded before any recursion starts.
  if (!JsonNestingWithin(text, 16) || doc.Parse(text.data(), text.size()).HasParseError() || !doc.IsObject()) {
    return "answer is no JSON object";
  }
  const rapidjson::Document& read = doc;
  const auto id = read.FindMember("request_id");
  // The id must come back as a string: for request "7", a numeric 7 counts as another request.
  if (id == read.MemberEnd() || !id->value.IsString() ||
      requestId != std::string_view(id->value.GetString(), id->value.GetStringLength())) {
    return "answered another request";
  }
  return {};
}

int ServiceCall::timeoutSeconds() { return g_timeoutSeconds; }
void ServiceCall::set_timeoutSeconds(int seconds) { g_timeoutSeconds = seconds > 0 ? seconds : kDefaultTimeoutSeconds; }

std::string ServiceReply::String(const char* key) const {
  if (!json) return {};
  auto m = json->FindMember(key);
  return m != json->MemberEnd() && m->value.IsString() ? std::string(m->value.GetString(), m->value.GetStringLength())
                                                       : std::string();
}

// Only integers that fit 64 signed bits count: 3 is read, while 3.0 and "3" give the fallback.
long long ServiceReply::Int(const char* key, long long fallback) const {
  if (!json) return fallback;
  auto m = json->FindMember(key);
  return m != json->MemberEnd() && m->value.IsInt64() ? m->value.GetInt64() : fallback;
}

bool ServiceReply::Bool(const char* key, bool fallback) const {
  if (!json) return fallback;
  auto m = json->FindMember(key);
  return m != json->MemberEnd() && m->value.IsBool() ? m->value.GetBool() : fallback;
}

void ServiceCall::Post(const std::string& path, const rapidjson::Value& body, Done done, const std::string& bearer) {
  rapidjson::StringBuffer out;
  rapidjson::Writer<rapidjson::StringBuffer> writer(out);
  body.Accept(writer);
  // The writer escapes control characters, so a NUL inside a value cannot cut the C string short.
  Start(WebRequest::Post(Platform::serviceUrl() + path, out.GetString(), "application/json"), std::move(done), bearer);
}

void ServiceCall::Get(const std::string& path, Done done, const std::string& bearer) {
  Start(WebRequest::Get(Platform::serviceUrl() + path), std::move(done), bearer);
}

// Key and value are copied into the document's allocator, so temporaries are fine. AddMember does
// not look for an existing key: setting one twice writes both members.
JsonBody& JsonBody::Set(const char* key, const std::string& value) {
  auto& a = doc_.GetAllocator();
  doc_.AddMember(rapidjson::Value(key, a),
                 rapidjson::Value(value.c_str(), static_cast<rapidjson::SizeType>(value.size()), a), a);
  return *this;
}

JsonBody& JsonBody::Set(const char* key, bool value) {
  auto& a = doc_.GetAllocator();
  doc_.AddMember(rapidjson::Value(key, a), rapidjson::Value(value), a);
  return *this;
}

// A plain int converts equally well to bool and long long, so Set("n", 5) is ambiguous and does
// not compile; pass 5LL.
JsonBody& JsonBody::Set(const char* key, long long value) {
  auto& a = doc_.GetAllocator();
  doc_.AddMember(rapidjson::Value(key, a), rapidjson::Value(static_cast<int64_t>(value)), a);
  return *this;
}

}  // namespace engine::platform

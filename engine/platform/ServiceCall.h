// ServiceCall: one JSON request to the local platform services, answered on the main thread.
//
// The request goes to Platform::serviceUrl() + path with a fresh "X-Request-Id"; the reply must be a JSON
// object of at most kMaxReplyBytes that echoes the id in "request_id". Done runs exactly once, from the
// pump: with the parsed reply and the HTTP status, or with an error text (service unreachable, timed out
// after timeoutSeconds() or in a stall, answer broken off, HTTP 5xx, reply too large, not JSON,
// answering another request). A failure of the link or the service that may pass (no connection, a
// time-out, a broken-off answer, 5xx) is marked transient. A bearer credential goes in the
// Authorization header and is never part of an error text. Internal to the platform layer.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <rapidjson/document.h>

namespace engine::platform {

struct ServiceReply {
  long status = 0;         // HTTP status; 0 when nothing usable answered
  std::string error;       // empty when `json` holds the reply object
  bool transient = false;  // with `error`: no connection, a time-out or HTTP 5xx; asking again may do
  const rapidjson::Value* json = nullptr;

  // Members of the reply, with fallbacks for absent or mistyped ones.
  std::string String(const char* key) const;
  long long Int(const char* key, long long fallback = 0) const;
  bool Bool(const char* key, bool fallback = false) const;
};

class ServiceCall {
 public:
  static constexpr int kDefaultTimeoutSeconds = 10;
  // Seconds a call may take in all before it ends as timed out.
  static int timeoutSeconds();
  static void set_timeoutSeconds(int seconds);
  static constexpr std::size_t kMaxReplyBytes = 64 * 1024;
  using Done = std::function<void(const ServiceReply& reply)>;

  // POST of a JSON object body.
  static void Post(const std::string& path, const rapidjson::Value& body, Done done, const std::string& bearer = {});
  static void Get(const std::string& path, Done done, const std::string& bearer = {});

  // The checks every reply body goes through: at most kMaxReplyBytes, nesting within 16 levels, a JSON
  // object, `requestId` echoed in "request_id". Answers "" and fills `doc`, or names what failed.
  static std::string ParseReply(std::string_view text, std::string_view requestId, rapidjson::Document& doc);
};

// A JSON object built from string and scalar members, for request bodies.
class JsonBody {
 public:
  JsonBody() { doc_.SetObject(); }
  JsonBody& Set(const char* key, const std::string& value);
  JsonBody& Set(const char* key, bool value);
  JsonBody& Set(const char* key, long long value);
  const rapidjson::Value& value() const { return doc_; }

 private:
  rapidjson::Document doc_;
};

}  // namespace engine::platform

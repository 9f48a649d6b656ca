// SimpleHttp: a queue of HTTP requests with completion callbacks, run one after another on the main
// thread on the engine's web requests. Each request's callback is called with the finished request
// (success, HTTP error, network error and time-out alike; telling them apart is the callback's job),
// then the request is released and the next one starts. A callback that throws is logged
// ("http complete callback got exception ...") and the queue goes on.
//
// The instance is a scene singleton that removes itself when its queue runs empty: it forgets itself
// at once (so a request queued later, even in the same frame, goes to a fresh instance) and its scene
// object goes at the end of the frame.
//
// GET fields are appended to the address as "key=value&" pairs (a "?" first unless the address ends
// with one; the last "&" stays). Keys and values are percent-encoded (unreserved characters
// A-Z a-z 0-9 - . _ ~ pass unchanged), so a value holding "&", "=", "#" or a space cannot change the
// request. POST fields are sent as an application/x-www-form-urlencoded body encoded the same way.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/Routine.h"
#include "engine/web/WebRequest.h"
#include "framework/Common/MonoSingleton.h"
#include "framework/Networks/HttpInfo.h"

class SimpleHttp : public MonoSingleton<SimpleHttp> {
 public:
  // Queue a request on the instance (creating it if needed).
  static void HttpGet(std::string url, std::optional<HttpFormData> formData, HttpCallback callback,
                      std::int32_t timeOut = 10);
  static void HttpPost(std::string url, std::optional<HttpFormData> formData, HttpCallback callback,
                       std::int32_t timeOut = 10);
  // Sends a POST at once, outside the queue; nothing waits for it and `callback` is never called.
  static void HttpPostLike(std::string url, std::optional<HttpFormData> formData, const HttpCallback& callback,
                           std::int32_t timeOut = 10);

  // Queues `info` (a null one is ignored) and starts it when no request is in progress.
  void StartHttp(std::shared_ptr<HttpInfo> info);

  // True while a request is in progress.
  bool isBusy() const { return m_info != nullptr; }
  std::size_t queuedCount() const { return _infoQueue.size(); }

  // The address a GET of `url` with `formData` requests.
  static std::string BuildGetUrl(const std::string& url, const std::optional<HttpFormData>& formData);
  // The form body of a POST with `formData`.
  static std::string BuildFormBody(const HttpFormData& formData);
  // Percent-encoding of every byte outside the unreserved set.
  static std::string Escape(std::string_view text);

 protected:
  void Init() override;

 private:
  static std::shared_ptr<engine::WebRequest> MakePost(const HttpInfo& info);
  void InnerStartHttp();
  engine::Routine GetRoutine(std::shared_ptr<HttpInfo> info);
  engine::Routine PostRoutine(std::shared_ptr<HttpInfo> info);
  void Complete();

  std::shared_ptr<HttpInfo> m_info;
  std::shared_ptr<engine::WebRequest> m_webRequest;
  std::deque<std::shared_ptr<HttpInfo>> _infoQueue;
};

/*
 * Packs each GET or POST into a shared HttpInfo, queues it and drives it through a coroutine that
 * ends in Complete, which starts the next entry. m_info marks the request in progress: a routine
 * sets it, Complete clears it, and InnerStartHttp does nothing while it is set. HttpPostLike
 * bypasses this path and parks its request in a static list. The encoding helpers turn form fields
 * into an address or a body just before a request is created.
 */
#include "framework/Networks/SimpleHttp.h"

#include <exception>
#include <vector>

#include "framework/Common/Logger.h"

namespace {

// Requests of HttpPostLike, kept alive until they are done (dropping one would abort it). Never
// destroyed, so no request outlives the web worker at exit.
std::vector<std::shared_ptr<engine::WebRequest>>& DetachedPosts() {
  static auto* posts = new std::vector<std::shared_ptr<engine::WebRequest>>();
  return *posts;
}

}  // namespace

void SimpleHttp::Init() { _infoQueue.clear(); }

void SimpleHttp::HttpGet(std::string url, std::optional<HttpFormData> formData, HttpCallback callback,
                         std::int32_t timeOut) {
  auto info = std::make_shared<HttpInfo>();
  info->url = std::move(url);
  info->type = HTTP_TYPE::GET;
  info->formData = std::move(formData);
  info->callbackDel = std::move(callback);
  info->timeOut = timeOut;
  if (SimpleHttp* http = Instance()) http->StartHttp(std::move(info));
}

void SimpleHttp::HttpPost(std::string url, std::optional<HttpFormData> formData, HttpCallback callback,
                          std::int32_t timeOut) {
  auto info = std::make_shared<HttpInfo>();
  info->url = std::move(url);
  info->type = HTTP_TYPE::POST;
  info->formData = std::move(formData);
  info->callbackDel = std::move(callback);
  info->timeOut = timeOut;
  if (SimpleHttp* http = Instance()) http->StartHttp(std::move(info));
}

void SimpleHttp::HttpPostLike(std::string url, std::optional<HttpFormData> formData, const HttpCallback& /*callback*/,
                              std::int32_t timeOut) {
  HttpInfo info;
  info.url = std::move(url);
  info.type = HTTP_TYPE::POST;
  info.formData = std::move(formData);
  info.timeOut = timeOut;
  std::shared_ptr<engine::WebRequest> request = MakePost(info);
  request->SendWebRequest();
  auto& posts = DetachedPosts();
  // Finished posts are swept out only here, so the last ones stay in the list until the next call.
  std::erase_if(posts, [](const std::shared_ptr<engine::WebRequest>& r) { return r->isDone(); });
  posts.push_back(std::move(request));
}

void SimpleHttp::StartHttp(std::shared_ptr<HttpInfo> info) {
  if (!info) return;
  _infoQueue.push_back(std::move(info));
  InnerStartHttp();
}

void SimpleHttp::InnerStartHttp() {
  if (m_info) return;
  if (_infoQueue.empty()) {
    DestroySelf();
    return;
  }
  // The entry leaves the queue before its routine starts, so queuedCount does not include the
  // request in progress.
  std::shared_ptr<HttpInfo> info = std::move(_infoQueue.front());
  _infoQueue.pop_front();
  if (info->type == HTTP_TYPE::GET) {
    StartCoroutine(GetRoutine(std::move(info)));
  } else {
    StartCoroutine(PostRoutine(std::move(info)));
  }
}

std::string SimpleHttp::Escape(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    // The unsigned cast matters for bytes above 0x7F: as a negative char, the shift below would
    // index before the start of kHex. Byte 0xE9 gives 0xE and 0x9, hence "%E9".
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

std::string SimpleHttp::BuildGetUrl(const std::string& url, const std::optional<HttpFormData>& formData) {
  std::string address = url;
  if (formData) {
    // Present but empty form data still adds the "?". With "/list" and id = "a b" the result is
    // "/list?id=a%20b&".
    if (address.empty() || address.back() != '?') address += '?';
    for (const auto& [key, value] : *formData) {
      address += Escape(key);
      address += '=';
      address += Escape(value);
      address += '&';
    }
  }
  return address;
}

std::string SimpleHttp::BuildFormBody(const HttpFormData& formData) {
  std::string body;
  for (const auto& [key, value] : formData) {
    // Every pair writes at least its "=", so a non-empty body means that a pair came before. The
    // fields a = "1" and b = "x&y" give "a=1&b=x%26y".
    if (!body.empty()) body += '&';
    body += Escape(key);
    body += '=';
    body += Escape(value);
  }
  return body;
}

std::shared_ptr<engine::WebRequest> SimpleHttp::MakePost(const HttpInfo& info) {
  std::shared_ptr<engine::WebRequest> request = info.formData
                                                    ? engine::WebRequest::Post(info.url, BuildFormBody(*info.formData))
                                                    : engine::WebRequest::Post(info.url, std::string());
  request->set_timeout(info.timeOut);
  return request;
}

engine::Routine SimpleHttp::GetRoutine(std::shared_ptr<HttpInfo> info) {
  m_info = info;
  m_webRequest = engine::WebRequest::Get(BuildGetUrl(info->url, info->formData));
  m_webRequest->set_timeout(info->timeOut);
  m_webRequest->SendWebRequest();
  co_await m_webRequest;
  Complete();
}

engine::Routine SimpleHttp::PostRoutine(std::shared_ptr<HttpInfo> info) {
  m_info = info;
  m_webRequest = MakePost(*info);
  m_webRequest->SendWebRequest();
  co_await m_webRequest;
  Complete();
}

void SimpleHttp::Complete() {
  try {
    if (m_info->callbackDel) {
      // m_info is still set here, so a request that the callback queues on this object only joins
      // the queue; the InnerStartHttp call at the end picks it up.
      m_info->callbackDel(m_webRequest);
      m_info->callbackDel = nullptr;
    }
    m_webRequest->Dispose();
  } catch (const std::exception& e) {
    Logger::LogError(std::string("http complete callback got exception ") + e.what() + "\n" +
                     "   at SimpleHttp::Complete");
  }
  // Both members must be cleared before InnerStartHttp, which would otherwise take the finished
  // request for a running one and leave the queue stalled.
  m_webRequest.reset();
  m_info.reset();
  InnerStartHttp();
}

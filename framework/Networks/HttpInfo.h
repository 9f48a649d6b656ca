// HttpInfo: one request queued on SimpleHttp; HTTP_TYPE: its method. Plain values, main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace engine {
class WebRequest;
}

enum class HTTP_TYPE : std::int32_t { GET = 0, POST = 1 };

// Fields of a request, in the order they are sent (query parameters for GET, form fields for POST).
using HttpFormData = std::vector<std::pair<std::string, std::string>>;
// Told when a request ends, whatever the outcome; the request is finished (isDone) and valid during
// the call only (it is released right after).
using HttpCallback = std::function<void(const std::shared_ptr<engine::WebRequest>& request)>;

struct HttpInfo {
  std::string url;
  HTTP_TYPE type = HTTP_TYPE::GET;
  std::optional<HttpFormData> formData;  // none: no query / an empty POST body
  std::int32_t timeOut = 10;             // seconds; 0 for none
  HttpCallback callbackDel;
};

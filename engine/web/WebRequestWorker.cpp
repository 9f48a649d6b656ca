#include "engine/web/WebRequestWorker.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "engine/web/WebTransfer.h"

namespace engine {

namespace {

const char* ReasonPhrase(long code) {
  switch (code) {
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 413: return "Payload Too Large";
    case 416: return "Range Not Satisfiable";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return code < 500 ? "Client Error" : "Server Error";
  }
}

std::string Trim(std::string s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ')) s.pop_back();
  std::size_t b = 0;
  while (b < s.size() && s[b] == ' ') ++b;
  return s.substr(b);
}

// The status line of the final response, with a reason phrase even where the server sent none (HTTP/2).
std::string StatusError(const std::string& statusLine, long code) {
  std::string version = "HTTP/1.1";
  if (statusLine.rfind("HTTP/", 0) == 0) {
    const auto sp = statusLine.find(' ');
    version = statusLine.substr(0, sp);
    const auto sp2 = sp == std::string::npos ? std::string::npos : statusLine.find(' ', sp + 1);
    if (sp2 != std::string::npos && sp2 + 1 < statusLine.size()) return statusLine;
  }
  return version + " " + std::to_string(code) + " " + ReasonPhrase(code);
}

// Response headers of all responses of one request (redirects included) beyond this fail it.
constexpr std::uint64_t kHeaderLimit = 256 * 1024;
// Body storage reserved before any byte arrived, at most.
constexpr std::uint64_t kInitialReserve = 1024 * 1024;

struct Active {
  std::shared_ptr<WebTransfer> t;
  curl_slist* headers = nullptr;
  char errbuf[CURL_ERROR_SIZE] = {};
  // The stall rule: the bytes moved at the start of the current window, and when it started.
  std::uint64_t windowMoved = 0;
  std::chrono::steady_clock::time_point windowStart = std::chrono::steady_clock::now();
};

std::string BodyLimitError(std::uint64_t limit) {
  return "Response body larger than the limit of " + std::to_string(limit) + " bytes";
}

size_t OnBody(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<WebTransfer*>(user);
  if (t->abort) return 0;
  const size_t len = size * n;
  std::vector<std::uint8_t>& b = t->bytes;
  if (t->bodyLimit > 0 && len > t->bodyLimit - b.size()) {
    t->limitError = BodyLimitError(t->bodyLimit);
    return 0;
  }
  if (b.capacity() - b.size() < len) {
    // Grow by a quarter of what is held (at least what arrived), never past the announced length or
    // the limit: storage follows the bytes received, not the server's claims or a doubling.
    std::uint64_t want = b.size() + std::max<std::uint64_t>(len, b.size() / 4);
    if (t->announced >= b.size() + len) want = std::min(want, t->announced);
    if (t->bodyLimit > 0) want = std::min(want, t->bodyLimit);
    b.reserve(static_cast<std::size_t>(want));
  }
  b.insert(b.end(), reinterpret_cast<std::uint8_t*>(data), reinterpret_cast<std::uint8_t*>(data) + len);
  t->received = b.size();
  t->moved += len;
  return len;
}

size_t OnHeader(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<WebTransfer*>(user);
  const size_t len = size * n;
  t->moved += len;
  t->headerBytes += len;
  if (t->headerBytes > kHeaderLimit) {
    t->limitError = "Response headers larger than " + std::to_string(kHeaderLimit) + " bytes";
    return 0;
  }
  std::string line = Trim(std::string(data, len));
  if (line.rfind("HTTP/", 0) == 0) {
    // A new response begins (after a redirect or a 100 Continue): forget the previous one.
    t->statusLine = line;
    t->responseHeaders.clear();
    t->bytes.clear();
    t->announced = 0;
    t->received = 0;
    t->total = 0;
  } else if (auto colon = line.find(':'); colon != std::string::npos) {
    std::string name = line.substr(0, colon);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    std::string value = Trim(line.substr(colon + 1));
    if (name == "content-length") {
      char* end = nullptr;
      const unsigned long long length = std::strtoull(value.c_str(), &end, 10);
      if (end != value.c_str() && *end == '\0') {
        if (t->bodyLimit > 0 && length > t->bodyLimit) {
          t->limitError = BodyLimitError(t->bodyLimit);
          return 0;
        }
        t->announced = length;
        t->bytes.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(length, kInitialReserve)));
      }
    }
    t->responseHeaders.emplace_back(std::move(name), std::move(value));
  }
  return len;
}

int OnProgress(void* user, curl_off_t dltotal, curl_off_t, curl_off_t, curl_off_t ulnow) {
  auto* t = static_cast<WebTransfer*>(user);
  if (dltotal > 0) t->total = static_cast<std::uint64_t>(dltotal);
  if (ulnow > 0) t->uploaded = static_cast<std::uint64_t>(ulnow);
  return t->abort ? 1 : 0;
}

void Publish(WebTransfer& t) {
  {
    std::lock_guard g(t.doneLock);
    t.done = true;
  }
  t.doneCv.notify_all();
}

}  // namespace

struct WebRequestWorker::Impl {
  std::mutex lock;  // guards incoming, cancels, stop
  std::vector<std::shared_ptr<WebTransfer>> incoming;
  std::vector<std::shared_ptr<WebTransfer>> cancels;
  bool stop = false;
  bool started = false;
  CURLM* multi = nullptr;
  std::thread thread;
  std::unordered_map<CURL*, std::unique_ptr<Active>> active;  // worker thread only

  // Throws when memory or the thread cannot be had; a later request tries again.
  void Start() {
    if (multi == nullptr) {
      curl_global_init(CURL_GLOBAL_DEFAULT);
      multi = curl_multi_init();
      if (multi == nullptr) throw std::bad_alloc();
      curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, 64L);
    }
    thread = std::thread([this] { Loop(); });
    started = true;
  }

  void Wake() {
    if (multi) curl_multi_wakeup(multi);
  }

  // A transfer that cannot be set up (memory is short) completes at once with that error.
  void Add(std::shared_ptr<WebTransfer> t) {
    if (t->abort) {
      t->error = "Request aborted";
      t->errorKind = WebErrorKind::Aborted;
      Publish(*t);
      return;
    }
    std::unique_ptr<Active> a;
    CURL* e = nullptr;
    try {
      a = std::make_unique<Active>();
      a->t = t;
      e = curl_easy_init();
      if (e == nullptr) throw std::bad_alloc();
      Setup(e, a);
    } catch (const std::exception& ex) {
      if (e != nullptr && active.find(e) == active.end()) {
        curl_multi_remove_handle(multi, e);
        curl_easy_cleanup(e);
      }
      if (a) curl_slist_free_all(a->headers);
      try {
        t->error = std::string("Request could not be started: ") + ex.what();
      } catch (const std::bad_alloc&) {
        t->error = "out of memory";  // short enough to need no allocation
      }
      t->errorKind = WebErrorKind::Memory;
      Publish(*t);
    }
  }

  // Sets the handle up for a's transfer and adds it to the multi handle; throws when memory is short.
  void Setup(CURL* e, std::unique_ptr<Active>& a) {
    WebTransfer* tr = a->t.get();
    curl_easy_setopt(e, CURLOPT_URL, tr->url.c_str());
    curl_easy_setopt(e, CURLOPT_PRIVATE, a.get());
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, a->errbuf);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, tr);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, tr);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, tr);
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 8L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https,file");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    if (!tr->caFile.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, tr->caFile.c_str());
    if (tr->timeoutSeconds > 0) curl_easy_setopt(e, CURLOPT_TIMEOUT, static_cast<long>(tr->timeoutSeconds));
    if (tr->connectTimeoutMs > 0) curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, tr->connectTimeoutMs);
    if (tr->method == "POST") {
      curl_easy_setopt(e, CURLOPT_POST, 1L);
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(tr->body.size()));
      curl_easy_setopt(e, CURLOPT_POSTFIELDS, tr->body.data());
    } else if (tr->method != "GET") {
      curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, tr->method.c_str());
    }
    for (const auto& [name, value] : tr->headers) a->headers = curl_slist_append(a->headers, (name + ": " + value).c_str());
    // A POST body is sent at once, without waiting for "100 Continue".
    if (tr->method == "POST") a->headers = curl_slist_append(a->headers, "Expect:");
    if (a->headers) curl_easy_setopt(e, CURLOPT_HTTPHEADER, a->headers);
    if (curl_multi_add_handle(multi, e) != CURLM_OK) throw std::bad_alloc();
    active.emplace(e, std::move(a));
  }

  void Finish(CURL* e, CURLcode code) {
    auto it = active.find(e);
    if (it == active.end()) return;
    std::unique_ptr<Active> a = std::move(it->second);
    active.erase(it);
    curl_multi_remove_handle(multi, e);
    WebTransfer& t = *a->t;
    long status = 0;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
    if (t.abort) {
      t.error = "Request aborted";
      t.errorKind = WebErrorKind::Aborted;
    } else if (!t.limitError.empty()) {
      t.error = t.limitError;
      t.errorKind = t.limitErrorKind;
    } else if (code != CURLE_OK) {
      t.error = a->errbuf[0] ? a->errbuf : curl_easy_strerror(code);
      t.errorKind = code == CURLE_OUT_OF_MEMORY ? WebErrorKind::Memory : WebErrorKind::Network;
      if (t.isFile) status = (code == CURLE_FILE_COULDNT_READ_FILE) ? 404 : 0;
    } else if (t.isFile) {
      status = 200;
    } else if (status >= 400) {
      t.error = StatusError(t.statusLine, status);
      t.errorKind = WebErrorKind::Network;
    }
    t.responseCode = status;
    if (t.total == 0 || t.total < t.received) t.total = t.received.load();
    curl_slist_free_all(a->headers);
    curl_easy_cleanup(e);
    Publish(t);
  }

  void Loop() {
    for (;;) {
      std::vector<std::shared_ptr<WebTransfer>> adds, cancels_;
      bool stopping;
      {
        std::lock_guard g(lock);
        adds.swap(incoming);
        cancels_.swap(cancels);
        stopping = stop;
      }
      for (auto& t : adds) Add(std::move(t));
      for (auto& t : cancels_) {
        for (auto& [e, a] : active)
          if (a->t == t) {
            Finish(e, CURLE_ABORTED_BY_CALLBACK);
            break;
          }
      }
      if (stopping) {
        while (!active.empty()) {
          CURL* e = active.begin()->first;
          active.begin()->second->t->abort = true;
          Finish(e, CURLE_ABORTED_BY_CALLBACK);
        }
        return;
      }
      int running = 0;
      curl_multi_perform(multi, &running);
      int left = 0;
      while (CURLMsg* m = curl_multi_info_read(multi, &left))
        if (m->msg == CURLMSG_DONE) Finish(m->easy_handle, m->data.result);
      curl_multi_poll(multi, nullptr, 0, CheckStalls(), nullptr);
    }
  }

  // Fails the transfers that moved fewer than their stall bytes in their last full window; answers
  // how long the worker may wait before the next check is due (milliseconds).
  int CheckStalls() {
    const auto now = std::chrono::steady_clock::now();
    long wait = 1000;
    std::vector<CURL*> stalled;
    for (auto& [e, a] : active) {
      const WebTransfer& t = *a->t;
      if (t.stallMs <= 0) continue;
      const std::uint64_t moved = t.moved.load() + t.uploaded.load();
      const auto window = std::chrono::milliseconds(t.stallMs);
      if (now - a->windowStart >= window) {
        if (moved - a->windowMoved < t.stallBytes) {
          stalled.push_back(e);
          continue;
        }
        a->windowStart = now;
        a->windowMoved = moved;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(a->windowStart + window - now).count();
      wait = std::clamp<long>(left + 1, 1, wait);
    }
    for (CURL* e : stalled) {
      WebTransfer& t = *active[e]->t;
      t.limitError = "Transfer stalled: fewer than " + std::to_string(t.stallBytes) + " bytes in " +
                     std::to_string(t.stallMs) + " ms";
      Finish(e, CURLE_OPERATION_TIMEDOUT);
    }
    return stalled.empty() ? static_cast<int>(wait) : 0;
  }
};

namespace {
// Stops the worker thread at exit. The worker itself is never freed, so requests that die later in the
// static destruction (their destructors abort) still find it, stopped.
struct ExitStopper {
  WebRequestWorker* worker;
  ~ExitStopper() { worker->Shutdown(); }
};
}  // namespace

WebRequestWorker& WebRequestWorker::Instance() {
  static WebRequestWorker* w = new WebRequestWorker();
  static ExitStopper stopper{w};
  (void)stopper;
  return *w;
}

WebRequestWorker::WebRequestWorker() : impl_(std::make_unique<Impl>()) {}

WebRequestWorker::~WebRequestWorker() { Shutdown(); }

void WebRequestWorker::Shutdown() {
  {
    std::lock_guard g(impl_->lock);
    if (impl_->stop) return;
    impl_->stop = true;
  }
  if (impl_->started) {
    impl_->Wake();
    impl_->thread.join();
    curl_multi_cleanup(impl_->multi);
    impl_->multi = nullptr;
  }
}

void WebRequestWorker::Submit(std::shared_ptr<WebTransfer> t) {
  std::lock_guard g(impl_->lock);
  if (impl_->stop) {
    t->error = "Request aborted";
    t->errorKind = WebErrorKind::Aborted;
    Publish(*t);
    return;
  }
  if (!impl_->started) impl_->Start();
  impl_->incoming.push_back(std::move(t));
  impl_->Wake();
}

void WebRequestWorker::Cancel(const std::shared_ptr<WebTransfer>& t) {
  t->abort = true;
  std::lock_guard g(impl_->lock);
  if (!impl_->started || impl_->stop) return;
  impl_->cancels.push_back(t);
  impl_->Wake();
}

}  // namespace engine

/*
 * Holds the caller's side of a web request: it collects the settings, hands them to the worker as
 * a WebTransfer, and reads the results back from that shared object. Setters work until
 * SendWebRequest moves the headers and body out. The result getters look at done before they touch
 * the transfer's plain fields, because the worker writes those until it sets done. An abort is
 * kept in the request itself, so the getters answer at once without waiting for the worker.
 */
#include "engine/web/WebRequest.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <mutex>

#include "engine/assets/AssetBundle.h"
#include "engine/web/WebRequestWorker.h"
#include "engine/web/WebTransfer.h"
#include "VeldrinSettings.h"

namespace engine {

namespace {

std::mutex g_caLock;  // guards the certificate file and the default limits
std::string g_caFile;
WebRequest::Limits g_limits{veldrin::settings::kWebBodyLimit, veldrin::settings::kWebConnectTimeoutMs,
                            veldrin::settings::kWebStallBytes, veldrin::settings::kWebStallMs};

// The getters return references, so their empty and aborted answers need objects that outlive the
// call.
const std::vector<std::uint8_t> kNoBytes;
const std::string kAborted = "Request aborted";
const std::string kNoError;

// Only s is lowered, so the prefix must be given in lower case.
bool StartsWithNoCase(const std::string& s, const char* prefix) {
  const std::size_t n = std::char_traits<char>::length(prefix);
  if (s.size() < n) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  return true;
}

bool HasScheme(const std::string& s) {
  const auto colon = s.find("://");
  if (colon == std::string::npos || colon == 0) return false;
  return std::all_of(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(colon),
                     [](unsigned char c) { return std::isalnum(c) || c == '+' || c == '-' || c == '.'; });
}

// A plain path becomes a file:// URL: absolute, every byte outside the unreserved set and '/' escaped.
std::string FileUrl(const std::string& path) {
  std::error_code ec;
  std::string abs = std::filesystem::absolute(path, ec).lexically_normal().string();
  if (ec) abs = path;
  static const char* hex = "0123456789ABCDEF";
  std::string out = "file://";
  for (unsigned char c : abs) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace

std::shared_ptr<WebRequest> WebRequest::Get(std::string url) { return std::make_shared<WebRequest>(std::move(url), "GET"); }

std::shared_ptr<WebRequest> WebRequest::Post(std::string url, std::string body, std::string contentType) {
  auto r = std::make_shared<WebRequest>(std::move(url), "POST");
  r->set_body(std::move(body), std::move(contentType));
  return r;
}

WebRequest::WebRequest(std::string url, std::string method) : url_(std::move(url)), method_(std::move(method)) {}

// The worker keeps its own reference to the transfer, so the request can go away while the
// transfer is still being wound up.
WebRequest::~WebRequest() { Abort(); }

void WebRequest::SetRequestHeader(std::string name, std::string value) {
  if (sent_) return;
  headers_.emplace_back(std::move(name), std::move(value));
}

void WebRequest::set_body(std::string body, std::string contentType) {
  if (sent_) return;
  body_ = std::move(body);
  if (!contentType.empty()) SetRequestHeader("Content-Type", std::move(contentType));
}

void WebRequest::SendWebRequest() {
  if (sent_) return;
  sent_ = true;
  auto t = std::make_shared<WebTransfer>();
  if (StartsWithNoCase(url_, "file://")) {
    t->url = url_;
    t->isFile = true;
  } else if (HasScheme(url_)) {
    t->url = url_;
  } else {
    t->url = FileUrl(url_);
    t->isFile = true;
  }
  t->method = method_;
  t->body = std::move(body_);
  t->headers = std::move(headers_);
  t->timeoutSeconds = timeout_;
  if (!t->isFile) {
    // The limits are copied now, so a later SetDefaultLimits does not change a request already
    // sent.
    const Limits limits = DefaultLimits();
    t->bodyLimit = bodyLimit();
    t->connectTimeoutMs = limits.connectTimeoutMs;
    t->stallBytes = limits.stallBytes;
    t->stallMs = limits.stallMs;
  }
  t->caFile = CertificateAuthorityFile();
  transfer_ = t;
  // A request aborted before it was sent still goes to the worker, which publishes it as aborted
  // without opening a connection.
  if (aborted_) t->abort = true;
  WebRequestWorker::Instance().Submit(std::move(t));
}

bool WebRequest::isDone() const { return aborted_ || (transfer_ && transfer_->done); }

float WebRequest::progress() const {
  if (isDone()) return 1.0f;
  if (!transfer_) return 0.0f;
  const std::uint64_t total = transfer_->total;
  const std::uint64_t got = transfer_->received;
  // With no announced length the progress stays 0 until the request is done, then jumps to 1.
  if (total == 0) return 0.0f;
  return std::min(1.0f, static_cast<float>(static_cast<double>(got) / static_cast<double>(total)));
}

std::uint64_t WebRequest::downloadedBytes() const { return transfer_ && !aborted_ ? transfer_->received.load() : 0; }

long WebRequest::responseCode() const {
  if (aborted_ || !transfer_ || !transfer_->done) return 0;
  return transfer_->responseCode;
}

const std::vector<std::uint8_t>& WebRequest::bytes() const {
  if (aborted_ || !transfer_ || !transfer_->done) return kNoBytes;
  return transfer_->bytes;
}

std::string WebRequest::text() const {
  const auto& b = bytes();
  return std::string(b.begin(), b.end());
}

const std::string& WebRequest::error() const {
  if (aborted_) return kAborted;
  if (!transfer_ || !transfer_->done) return kNoError;
  return transfer_->error;
}

std::shared_ptr<AssetBundle> WebRequest::assetBundle(const std::string& name) const {
  if (!bundleTried_ && isDone() && !isError()) {
    // Set before decoding, so a body that is no bundle is not decoded again on the next call. The
    // name therefore counts only in the call that decodes.
    bundleTried_ = true;
    const auto& b = bytes();
    if (!b.empty()) bundle_ = AssetBundle::LoadFromMemory(b, name.empty() ? url_ : name);
  }
  return bundle_;
}

std::string WebRequest::GetResponseHeader(const std::string& name) const {
  if (aborted_ || !transfer_ || !transfer_->done) return {};
  std::string lower = name;
  // The worker stores header names in lower case, so only the wanted name needs lowering. With
  // repeated headers the first one is returned.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const auto& [k, v] : transfer_->responseHeaders)
    if (k == lower) return v;
  return {};
}

void WebRequest::Abort() {
  // A finished request keeps its result; aborting it later changes nothing.
  if (aborted_ || isDone()) return;
  aborted_ = true;
  if (transfer_) WebRequestWorker::Instance().Cancel(transfer_);
}

void WebRequest::Dispose() {
  Abort();
  bundle_.reset();
  // After an abort the worker may still be writing to the body, so it is freed here only once done
  // is set. The swap gives the storage back, which clear() would not.
  if (transfer_ && transfer_->done) {
    std::vector<std::uint8_t>().swap(transfer_->bytes);
  }
}

bool WebRequest::WaitForCompletion(std::chrono::milliseconds timeout) {
  if (isDone()) return true;
  if (!transfer_) return false;
  std::unique_lock g(transfer_->doneLock);
  // The predicate is tested under doneLock, so a transfer that finishes just before the wait is
  // noticed and a spurious wake-up goes back to waiting.
  transfer_->doneCv.wait_for(g, timeout, [this] { return transfer_->done.load(); });
  return isDone();
}

std::uint64_t WebRequest::bodyLimit() const {
  // An expected size of 800000 gives 800000 + 100000 + 65536 = 965536 bytes.
  return expectedSize_ > 0 ? ExpectedSizeLimit(expectedSize_) : DefaultLimits().bodyBytes;
}

WebRequest::Limits WebRequest::DefaultLimits() {
  std::lock_guard g(g_caLock);
  return g_limits;
}

void WebRequest::SetDefaultLimits(const Limits& limits) {
  std::lock_guard g(g_caLock);
  g_limits = limits;
}

void WebRequest::SetCertificateAuthorityFile(std::string path) {
  std::lock_guard g(g_caLock);
  g_caFile = std::move(path);
}

std::string WebRequest::CertificateAuthorityFile() {
  std::lock_guard g(g_caLock);
  return g_caFile;
}

}  // namespace engine

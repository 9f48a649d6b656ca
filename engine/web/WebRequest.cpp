/*
 * Collects settings on the caller's side, hands them to the worker as one WebTransfer and reads
 * the results back from that shared object. SendWebRequest works once: Send moves body, headers
 * and file path into the transfer and submits it. The accessors then read results only after the
 * transfer's `done` is true, apart from the progress counters. The caller's own aborted_ overrides
 * the transfer, so an aborted request looks finished whatever the worker is still doing. The
 * certificate file and default limits are shared by all requests under one lock.
 */
#include "engine/web/WebRequest.h"

#include <algorithm>
#include <cctype>
#include <mutex>

#include "VeldrinSettings.h"
#include "engine/assets/AssetBundle.h"
#include "engine/web/FileFlusher.h"
#include "engine/web/FileUrl.h"
#include "engine/web/WebRequestWorker.h"
#include "engine/web/WebTransfer.h"

namespace engine {

namespace {

std::mutex g_caLock;  // guards the certificate file and the default limits
std::string g_caFile;
WebRequest::Limits g_limits{veldrin::settings::kWebBodyLimit, veldrin::settings::kWebConnectTimeoutMs,
                            veldrin::settings::kWebStallBytes, veldrin::settings::kWebStallMs,
                            veldrin::settings::kWebBodyCap};

// Accessors that return references need objects that outlive the call, so the empty answers live
// here.
const std::vector<std::uint8_t> kNoBytes;
const std::string kAborted = "Request aborted";
const std::string kNoError;
const std::array<std::uint8_t, 32> kNoDigest{};

bool HasScheme(const std::string& s) {
  const auto colon = s.find("://");
  if (colon == std::string::npos || colon == 0) return false;
  return std::all_of(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(colon),
                     [](unsigned char c) { return std::isalnum(c) || c == '+' || c == '-' || c == '.'; });
}

}  // namespace

std::shared_ptr<WebRequest> WebRequest::Get(std::string url) {
  return std::make_shared<WebRequest>(std::move(url), "GET");
}

std::shared_ptr<WebRequest> WebRequest::Post(std::string url, std::string body, std::string contentType) {
  auto r = std::make_shared<WebRequest>(std::move(url), "POST");
  r->set_body(std::move(body), std::move(contentType));
  return r;
}

WebRequest::WebRequest(std::string url, std::string method) : url_(std::move(url)), method_(std::move(method)) {}

WebRequest::~WebRequest() { Abort(); }

void WebRequest::SetRequestHeader(std::string name, std::string value) {
  // Once sent, the headers have been moved into the transfer. Before that, setting a name twice
  // keeps both entries.
  if (sent_) return;
  headers_.emplace_back(std::move(name), std::move(value));
}

void WebRequest::set_body(std::string body, std::string contentType) {
  if (sent_) return;
  body_ = std::move(body);
  if (!contentType.empty()) SetRequestHeader("Content-Type", std::move(contentType));
}

void WebRequest::set_downloadFile(std::string path, bool resume, bool flush) {
  if (sent_) return;
  downloadFile_ = std::move(path);
  resume_ = resume;
  flush_ = flush;
}

std::vector<std::string> WebRequest::WaitForFileFlushes() { return FileFlusher::Instance().WaitForAll(); }

void WebRequest::SendWebRequest() {
  if (sent_) return;
  // Set before the attempt, so a later call does not retry a failed start.
  sent_ = true;
  // Memory or a thread may be short (the worker starts with the first request): the request then
  // completes at once with that error instead of failing the caller or never completing.
  try {
    Send();
  } catch (const std::exception& e) {
    transfer_.reset();  // never queued
    startError_ = std::string("Request could not be started: ") + e.what();
  }
}

void WebRequest::Send() {
  auto t = std::make_shared<WebTransfer>();
  if (IsFileUrl(url_)) {
    // Read back to its path and written again in one form, so the file opened is the one the address
    // names, whatever escapes it was written with.
    t->isFile = true;
    if (const auto path = PathFromFileUrl(url_)) {
      t->url = FileUrlFromPath(*path);
    } else {
      t->error = "Bad file address: " + url_;
      t->errorKind = WebErrorKind::Network;
      // This transfer never reaches the worker; marking it done here lets isDone() and error()
      // report the refusal at once.
      t->done = true;
      transfer_ = std::move(t);
      return;
    }
  } else if (HasScheme(url_)) {
    t->url = url_;
  } else {
    t->url = FileUrlFromPath(url_);
    t->isFile = true;
  }
  t->method = method_;
  t->body = std::move(body_);
  t->headers = std::move(headers_);
  t->timeoutSeconds = timeout_;
  t->filePath = std::move(downloadFile_);
  t->resume = resume_;
  t->flushFile = flush_;
  if (!t->isFile) {
    const Limits limits = DefaultLimits();
    t->bodyLimit = bodyLimit();
    // The body limit may be the smaller of the two when the cap applies, and no more than that
    // should be expected.
    t->expectedBytes = std::min(expectedSize_, t->bodyLimit);
    t->connectTimeoutMs = limits.connectTimeoutMs;
    t->stallBytes = limits.stallBytes;
    t->stallMs = limits.stallMs;
  }
  t->caFile = CertificateAuthorityFile();
  // Keeps a share before `t` is moved, since the accessors and Cancel need the object the worker
  // gets.
  transfer_ = t;
  // An Abort before sending had no transfer to cancel, so the flag goes in before the worker sees
  // it.
  if (aborted_) t->abort = true;
  WebRequestWorker::Instance().Submit(std::move(t));
}

bool WebRequest::isDone() const { return aborted_ || !startError_.empty() || (transfer_ && transfer_->done); }

float WebRequest::progress() const {
  if (isDone()) return 1.0f;
  if (!transfer_) return 0.0f;
  const std::uint64_t total = transfer_->total;
  const std::uint64_t got = transfer_->received;
  // While the total is 0 there is nothing to divide by, and progress stays 0 until the request is
  // done; 50 of 200 bytes give 0.25.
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
  if (!startError_.empty()) return startError_;
  if (!transfer_ || !transfer_->done) return kNoError;
  return transfer_->error;
}

WebErrorKind WebRequest::errorKind() const {
  if (aborted_) return WebErrorKind::Aborted;
  if (!startError_.empty()) return WebErrorKind::Memory;
  if (!transfer_ || !transfer_->done || transfer_->error.empty()) return WebErrorKind::None;
  // Error text without a kind counts as a network failure, so None still goes only with an empty
  // error().
  return transfer_->errorKind == WebErrorKind::None ? WebErrorKind::Network : transfer_->errorKind;
}

const std::array<std::uint8_t, 32>& WebRequest::bodySha256() const {
  if (aborted_ || !transfer_ || !transfer_->done || !transfer_->error.empty()) return kNoDigest;
  return transfer_->digest;
}

std::uint64_t WebRequest::resumedBytes() const {
  return !aborted_ && transfer_ && transfer_->done ? transfer_->resumedFrom : 0;
}

std::shared_ptr<AssetBundle> WebRequest::assetBundle(const std::string& name) const {
  if (!bundleTried_ && isDone() && !isError()) {
    // Set before decoding, so a body that is no bundle is tried just once; later calls return the
    // kept result and ignore `name`.
    bundleTried_ = true;
    const auto& b = bytes();
    if (!b.empty()) bundle_ = AssetBundle::LoadFromMemory(b, name.empty() ? url_ : name);
  }
  return bundle_;
}

std::string WebRequest::GetResponseHeader(const std::string& name) const {
  if (aborted_ || !transfer_ || !transfer_->done) return {};
  std::string lower = name;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  // Only the asked name is lowered, so this relies on lower-case names in responseHeaders. The
  // first match wins.
  for (const auto& [k, v] : transfer_->responseHeaders)
    if (k == lower) return v;
  return {};
}

void WebRequest::Abort() {
  // A finished request keeps its result and error.
  if (aborted_ || isDone()) return;
  aborted_ = true;
  if (transfer_) WebRequestWorker::Instance().Cancel(transfer_);
}

void WebRequest::Dispose() {
  Abort();
  bundle_.reset();
  // Before `done` the worker may still be filling the bytes, so they are left alone. Swapping with
  // an empty vector gives the memory back, which clear() need not do.
  if (transfer_ && transfer_->done) {
    std::vector<std::uint8_t>().swap(transfer_->bytes);
  }
}

bool WebRequest::WaitForCompletion(std::chrono::milliseconds timeout) {
  if (isDone()) return true;
  // Nothing was sent, so nothing would signal: returns at once instead of waiting out the timeout.
  if (!transfer_) return false;
  std::unique_lock g(transfer_->doneLock);
  // The predicate is tested before sleeping and after each wake-up, so a transfer already done
  // does not wait and a spurious wake-up does not end the wait.
  transfer_->doneCv.wait_for(g, timeout, [this] { return transfer_->done.load(); });
  return isDone();
}

std::uint64_t WebRequest::bodyLimit() const {
  const Limits limits = DefaultLimits();
  // An expected 800000 allows 800000 + 100000 + 65536 = 965536 bytes, or the cap if that is lower.
  return expectedSize_ > 0 ? std::min(ExpectedSizeLimit(expectedSize_), limits.bodyCapBytes) : limits.bodyBytes;
}

WebRequest::Limits WebRequest::DefaultLimits() {
  std::lock_guard g(g_caLock);
  return g_limits;
}

void WebRequest::SetDefaultLimits(const Limits& limits) {
  std::lock_guard g(g_caLock);
  // Requests already sent keep the values Send copied.
  g_limits = limits;
}

void WebRequest::SetCertificateAuthorityFile(std::string path) {
  std::lock_guard g(g_caLock);
  g_caFile = std::move(path);
}

std::string WebRequest::CertificateAuthorityFile() {
  std::lock_guard g(g_caLock);
  // Copied under the lock, since another thread may replace the string right after.
  return g_caFile;
}

}  // namespace engine

/*
 * Wraps one engine web request in a pooled operation that is idle, running or over. Start creates
 * the request, Update polls it until isOver latches, and the result getters forward to www until
 * Dispose drops it. As www is null both before Start and after a failed one, startError_ tells the
 * two apart.
 */
#include "framework/AssetBundles/ResourceWebRequester.h"

#include <exception>

#include "engine/web/WebRequest.h"
#include "framework/Common/Logger.h"

namespace AssetBundles {

OperationPool<ResourceWebRequester>& ResourceWebRequester::pool() {
  static OperationPool<ResourceWebRequester> p;
  return p;
}

ResourceWebRequester::~ResourceWebRequester() = default;

// Clears what the previous use of this pooled object left behind. resume_ and flush_ may stay
// stale, since Start reads them only when downloadFile_ is set.
void ResourceWebRequester::Init(std::string name, std::string url, bool noCache) {
  assetbundleName_ = std::move(name);
  url_ = std::move(url);
  www.reset();
  startError_.clear();
  noCache_ = noCache;
  expectedSize_ = 0;
  downloadFile_.clear();
  isOver = false;
  Revive();
}

void ResourceWebRequester::Start() {
  if (disposeRequested()) return;  // disposed while queued: nothing to fetch
  // Memory or a thread may be short: the request then fails with its own error, never the process.
  try {
    www = engine::WebRequest::Get(url_);
    www->set_expectedSize(expectedSize_);
    if (!downloadFile_.empty()) www->set_downloadFile(downloadFile_, resume_, flush_);
    www->SendWebRequest();
  } catch (const std::exception& e) {
    www.reset();
    startError_ = std::string("the request could not be started: ") + e.what();
  }
  if (!www) {
    if (startError_.empty()) startError_ = "the request could not be started";
    Logger::LogError("New www failed!!!");
    Logger::LogError(startError_);
    // Without a request Update never finishes the operation, so completion must be set here.
    isOver = true;
  }
}

void ResourceWebRequester::Update() {
  if (isOver) return;
  if (!www) {
    isOver = false;
    return;
  }
  if (www->isDone()) {
    isOver = true;
  } else {
    // An error ends the operation even if the request does not yet report done.
    isOver = !www->error().empty();
    if (!isOver) return;
  }
  if (!www->error().empty()) {
    Logger::LogError(www->error());
    Logger::LogError(url_);
  }
}

std::shared_ptr<engine::AssetBundle> ResourceWebRequester::assetbundle() const {
  return isOver && www ? www->assetBundle(url_) : nullptr;
}

// The shared empty vector keeps the returned reference valid when there is no request.
const std::vector<std::uint8_t>& ResourceWebRequester::bytes() const {
  static const std::vector<std::uint8_t> none;
  return www ? www->bytes() : none;
}

std::string ResourceWebRequester::text() const { return www ? www->text() : std::string(); }

std::string ResourceWebRequester::error() const { return www ? www->error() : startError_; }

engine::WebErrorKind ResourceWebRequester::errorKind() const {
  if (www) return www->errorKind();
  // Before Start this gives None; after a failed Start it gives Memory, whatever the exception
  // was.
  return startError_.empty() ? engine::WebErrorKind::None : engine::WebErrorKind::Memory;
}

std::array<std::uint8_t, 32> ResourceWebRequester::bodySha256() const {
  return www ? www->bodySha256() : std::array<std::uint8_t, 32>{};
}

std::uint64_t ResourceWebRequester::downloadedBytes() const { return www ? www->downloadedBytes() : 0; }

float ResourceWebRequester::Progress() const {
  if (isOver) return 1.0f;
  return www ? www->progress() : 0.0f;
}

void ResourceWebRequester::Dispose() {
  if (www) {
    www->Dispose();
    www.reset();
  }
  // The request is already released here, so a deferred Dispose delays only the return to the
  // pool.
  if (DeferDispose()) {
    isOver = true;  // aborted: the manager finds it done and lets go of it
    return;
  }
  Recycle(this);
}

}  // namespace AssetBundles

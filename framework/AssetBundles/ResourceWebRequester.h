// ResourceWebRequester: one pooled fetch of a file or bundle from a URL (http, https, file:// or a plain
// path) through the engine's web request.
// Life: Get -> Init -> queued by the manager -> Start -> Update once per frame until done -> results are
// read -> Dispose (back to the pool; name and URL are kept until the next Init, the results are freed).
// Results, valid after completion and before Dispose: assetbundle() (the body decoded as a bundle, null
// on error or for data that is no bundle; decoded on first use), bytes(), text(), error() (empty when
// the request succeeded; a transport failure or "HTTP/1.1 404 Not Found" for a status of 400 and above).
// A request error logs two errors (the error text, then the URL).
// Disposed while the manager still queues or runs it, it is aborted and completes without results; the
// manager returns it to the pool once it lets go of it (PooledOperation).
// noCache true: the caller consumes and disposes the result; false: the manager does (bundle loads).
// Main thread only; the pool and the sequence number are not synchronised.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/AssetBundle.h"
#include "engine/web/WebErrorKind.h"
#include "framework/AssetBundles/OperationPool.h"
#include "framework/AssetBundles/ResourceAsyncOperation.h"

namespace engine {
class WebRequest;
}

namespace AssetBundles {

class ResourceWebRequester : public ResourceAsyncOperation, public PooledOperation {
 public:
  static ResourceWebRequester* Get() { return pool().Get(); }
  static void Recycle(ResourceWebRequester* r) { pool().Recycle(r); }
  static OperationPool<ResourceWebRequester>& pool();
  ~ResourceWebRequester() override;

  int Sequence() const { return sequence_; }
  bool noCache() const { return noCache_; }
  void set_noCache(bool v) { noCache_ = v; }
  const std::string& assetbundleName() const { return assetbundleName_; }
  void set_assetbundleName(std::string v) { assetbundleName_ = std::move(v); }
  const std::string& url() const { return url_; }
  void set_url(std::string v) { url_ = std::move(v); }

  void Init(std::string name, std::string url, bool noCache = false);
  // The size the body should have (from the size list), set before Start: the body may then exceed
  // it only by the web request's margin. 0 (the default after Init) for the default body limit.
  void set_expectedSize(std::uint64_t bytes) { expectedSize_ = bytes; }
  // The body goes to this file as it arrives instead of into memory (see engine::WebRequest::
  // set_downloadFile: resumed from a partial file, flushed when complete); set before Start. Init
  // clears it.
  void set_downloadFile(std::string path, bool resume, bool flush) {
    downloadFile_ = std::move(path);
    resume_ = resume;
    flush_ = flush;
  }
  // Creates the web request; without one (memory or a thread could not be had) logs "New www failed!!!"
  // and the reason, and completes with that error (kind Memory).
  void Start();
  bool started() const { return www != nullptr; }

  std::shared_ptr<engine::AssetBundle> assetbundle() const;
  const std::vector<std::uint8_t>& bytes() const;
  std::string text() const;
  std::string error() const;
  // What kind of failure error() is (engine::WebErrorKind): the network's, a failed write of the body,
  // memory (also when no web request could be made), or an abort. None on success.
  engine::WebErrorKind errorKind() const;
  // With a download file: the SHA-256 of the whole file, once done without error.
  std::array<std::uint8_t, 32> bodySha256() const;
  // Body bytes received so far (0 before Start); readable while the request runs.
  std::uint64_t downloadedBytes() const;

  void Update() override;
  bool IsDone() const override { return isOver; }
  float Progress() const override;
  void Dispose() override;

 private:
  friend class OperationPool<ResourceWebRequester>;
  explicit ResourceWebRequester(int sequence) : sequence_(sequence) {}

  std::shared_ptr<engine::WebRequest> www;
  bool isOver = false;
  int sequence_;
  bool noCache_ = false;
  std::uint64_t expectedSize_ = 0;
  std::string downloadFile_;
  bool resume_ = false;
  bool flush_ = false;
  std::string assetbundleName_;
  std::string url_;
  std::string startError_;  // why Start made no web request
};

}  // namespace AssetBundles

// WebRequest: one asynchronous HTTP(S) GET or POST, or a read of a local file (a file:// URL, or a plain
// absolute or relative path), carried out on the engine's one web worker thread (WebRequestWorker).
//
// Use: make it with Get or Post, optionally set headers and a time-out, call SendWebRequest(), then poll
// isDone() once per frame (or co_await the shared_ptr from a routine). Results are valid once isDone():
//   responseCode()  HTTP status; 200 for a file read, 404 for a missing file, 0 when nothing answered
//   bytes(), text() the body (empty before completion and after an error without body)
//   error()         empty on success; otherwise the transport failure text ("Operation timed out ...",
//                   "Couldn't connect ...", "transfer closed with ... remaining"), the file error, or for
//                   an HTTP status of 400 and above the status line, e.g. "HTTP/1.1 404 Not Found"
//   errorKind()     what failed (WebErrorKind): the network, writing the body, memory, or an abort;
//                   None exactly when error() is empty
//   progress()      download progress 0..1 (received / announced length); 1 once done
//   assetBundle()   the body decoded as an asset bundle
// https checks the server certificate and host name (the system's authorities, plus the file set with
// SetCertificateAuthorityFile). Requests to one host reuse kept-alive connections.
//
// Limits: a response from the network (http, https) may carry at most bodyLimit() bytes: the expected
// size plus a margin when the caller knows it (set_expectedSize), but never more than the body cap,
// the default body limit otherwise; a larger body, or more than 256 KiB of response headers, fails the
// request with an error text that names the limit. A body kept in memory is stored in the announced
// length (or the expected size) reserved up front, else it grows in steps of a quarter of what it
// holds, never past the limit; a failed allocation fails the request ("Out of memory ..."), never the
// process. A body can go to a file instead (set_downloadFile). Every network request
// also fails when it cannot connect within the connect time-out ("Connection timed out after ...")
// or when fewer than stallBytes moved (either way) in a stall window ("Transfer stalled: ...").
// The defaults come from the build settings and can be changed for all later requests.
//
// Threads: a WebRequest object belongs to the thread that uses it (normally the main thread); only the
// hand-off to and from the worker is shared, and it is synchronised inside. Abort() (also run by Dispose()
// and the destructor) ends a running request at once from the caller's point of view: isDone() becomes
// true with error "Request aborted", and the worker drops the transfer on its side.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/web/WebErrorKind.h"

namespace engine {

struct WebTransfer;
class AssetBundle;

class WebRequest {
 public:
  static std::shared_ptr<WebRequest> Get(std::string url);
  static std::shared_ptr<WebRequest> Post(std::string url, std::string body,
                                          std::string contentType = "application/x-www-form-urlencoded");

  explicit WebRequest(std::string url, std::string method = "GET");
  ~WebRequest();
  WebRequest(const WebRequest&) = delete;
  WebRequest& operator=(const WebRequest&) = delete;

  // Before SendWebRequest.
  void SetRequestHeader(std::string name, std::string value);
  void set_body(std::string body, std::string contentType);
  // Whole-transfer limit in seconds; 0 (default) for none.
  void set_timeout(int seconds) { timeout_ = seconds < 0 ? 0 : seconds; }
  int timeout() const { return timeout_; }
  // The size the body should have (a bundle from the size list): the body may then be at most
  // ExpectedSizeLimit(bytes) long, and never longer than the body cap, whatever the size; storage for
  // a body kept in memory is reserved for it up front. 0 (default) for the default body limit.
  void set_expectedSize(std::uint64_t bytes) { expectedSize_ = bytes; }
  std::uint64_t bodyLimit() const;
  // The body goes to the file at `path` as it arrives instead of into memory (bytes() stays empty),
  // hashed with SHA-256 on the way (bodySha256()). The file's folder must exist. With `resume`, a
  // file left there by an earlier attempt is continued: the request asks for the rest
  // ("Range: bytes=N-") on condition that the server still has the content named by the validator
  // it gave (PATH.validator beside the file, the ETag or else the Last-Modified of the answer that
  // began the file); an answer that does not continue the file starts it over, one that cannot be
  // used (a range that does not start at the file's end, 416) removes it and fails. With `flush`, the
  // complete file is put on disk (fdatasync) in the background; WaitForFileFlushes waits for that.
  // A failed write fails the request with errorKind() Write and removes the file (freeing its space);
  // after any other failure what arrived stays for the next attempt.
  void set_downloadFile(std::string path, bool resume = false, bool flush = false);
  // Blocks until every download file of a request done so far that asked for `flush` is on disk.
  // Answers one error text per file that could not be flushed since the last call (empty: all are).
  static std::vector<std::string> WaitForFileFlushes();

  struct Limits {
    std::uint64_t bodyBytes;     // largest body when no size is expected
    long connectTimeoutMs;       // time to connect
    std::uint64_t stallBytes;    // a transfer fails when fewer bytes than this moved ...
    long stallMs;                // ... in a window of this many milliseconds
    std::uint64_t bodyCapBytes;  // largest body whatever size is expected
  };
  // The defaults for requests sent afterwards (any thread).
  static Limits DefaultLimits();
  static void SetDefaultLimits(const Limits& limits);
  // An expected size plus its margin: an eighth of it and 64 KiB more.
  static std::uint64_t ExpectedSizeLimit(std::uint64_t expected) { return expected + expected / 8 + 64 * 1024; }

  // Starts the transfer; a second call does nothing. When memory or the worker thread cannot be had,
  // the request is done at once with an error of kind Memory.
  void SendWebRequest();
  bool isSent() const { return sent_; }

  bool isDone() const;
  float progress() const;
  std::uint64_t downloadedBytes() const;
  long responseCode() const;
  const std::vector<std::uint8_t>& bytes() const;
  std::string text() const;
  const std::string& error() const;
  bool isError() const { return !error().empty(); }
  WebErrorKind errorKind() const;
  // With a download file: the SHA-256 of the whole file once the request is done without error.
  const std::array<std::uint8_t, 32>& bodySha256() const;
  // With a download file: the bytes of it kept from an earlier attempt (0 when it started over).
  std::uint64_t resumedBytes() const;
  // The body decoded as an asset bundle, made once and kept by the request; null before completion,
  // after an error, or when the body is no bundle (then one error line goes to the console). The
  // bundle's name is `name`, or the URL when empty. Main thread only, like bundles.
  std::shared_ptr<AssetBundle> assetBundle(const std::string& name = {}) const;
  // Header of the final response, matched without regard to case; empty when absent.
  std::string GetResponseHeader(const std::string& name) const;

  const std::string& url() const { return url_; }
  const std::string& method() const { return method_; }

  void Abort();
  // Aborts a running transfer and frees the body.
  void Dispose();

  // Blocks until the request is done or the time has passed; answers isDone(). For tools and shutdown
  // paths; frame code polls instead.
  bool WaitForCompletion(std::chrono::milliseconds timeout);

  // Extra certificate authorities (PEM file) trusted for https, for all requests sent afterwards;
  // empty to trust only the system's.
  static void SetCertificateAuthorityFile(std::string path);
  static std::string CertificateAuthorityFile();

 private:
  void Send();

  std::string url_;
  std::string method_;
  std::string body_;
  std::vector<std::pair<std::string, std::string>> headers_;
  int timeout_ = 0;
  std::uint64_t expectedSize_ = 0;
  std::string downloadFile_;
  bool resume_ = false;
  bool flush_ = false;
  bool sent_ = false;
  bool aborted_ = false;
  std::string startError_;  // why SendWebRequest could not start the transfer
  std::shared_ptr<WebTransfer> transfer_;
  mutable std::shared_ptr<AssetBundle> bundle_;
  mutable bool bundleTried_ = false;
};

}  // namespace engine

// WebTransfer: the state of one request shared by a WebRequest (its owner thread) and the web worker
// (engine internal). The request part is written before the hand-off and only read afterwards; the
// result part is written by the worker only, and read by the owner only after `done` is set (the store
// of `done` publishes it). Progress counters and the abort flag are atomics.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "engine/web/WebErrorKind.h"

namespace engine {

struct WebTransfer {
  // Request, fixed at the hand-off.
  std::string url;  // http(s):// or file://
  std::string method;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  int timeoutSeconds = 0;
  bool isFile = false;
  std::uint64_t bodyLimit = 0;  // 0: none (file reads)
  long connectTimeoutMs = 0;
  std::uint64_t stallBytes = 0;
  long stallMs = 0;
  std::string caFile;
  std::uint64_t expectedBytes = 0;  // storage reserved up front for a body kept in memory
  // The body goes to this file instead of `bytes` (WebRequest::set_downloadFile).
  std::string filePath;
  bool resume = false;     // continue a partial file left at filePath
  bool flushFile = false;  // the complete file is on disk before `done`

  // Result, written by the worker before `done`.
  long responseCode = 0;
  std::vector<std::uint8_t> bytes;
  std::string error;
  std::string statusLine;
  std::vector<std::pair<std::string, std::string>> responseHeaders;  // names in lower case
  std::uint64_t headerBytes = 0;                                     // header bytes of every response so far
  std::uint64_t announced = 0;  // Content-Length of the current response; 0 when unknown
  std::string limitError;       // set by the worker's callbacks when a limit stopped the transfer
  // The kind of the failure limitError names: Network for a limit on what the peer sent, Write when the
  // body could not be stored, Memory when an allocation failed. Set together with limitError.
  WebErrorKind limitErrorKind = WebErrorKind::Network;
  WebErrorKind errorKind = WebErrorKind::None;  // with `error`: what kind of failure it is
  std::array<std::uint8_t, 32> digest{};        // SHA-256 of the whole file at filePath, once done
  std::uint64_t resumedFrom = 0;                // bytes of the file kept from an earlier attempt

  std::atomic<std::uint64_t> received{0};
  std::atomic<std::uint64_t> total{0};
  std::atomic<std::uint64_t> moved{0};     // header and body bytes received, for the stall rule
  std::atomic<std::uint64_t> uploaded{0};  // request body bytes sent so far
  std::atomic<bool> abort{false};
  std::atomic<bool> done{false};

  std::mutex doneLock;
  std::condition_variable doneCv;
};

}  // namespace engine

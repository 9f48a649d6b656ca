// WebErrorKind: what kind of failure ended a web request, so that callers can tell the player the truth:
// a failure of the peer or the link (retrying may help, the network is to blame) from one of this
// machine (the body could not be stored, or memory or a thread could not be had).
#pragma once

namespace engine {

enum class WebErrorKind : int {
  None = 0,  // no error (or not done yet)
  Network,   // transport failure, HTTP status of 400 and above, a limit on what the peer sent
  Write,     // the body could not be written where it goes (full disk, read-only, file-size limit);
             // the error text names the file and the system's error text
  Memory,    // an allocation or a thread start failed while the request was set up or ran
  Aborted,   // Abort(), Dispose() or the worker's shutdown ended it
};

// "network", "write", "memory", "aborted" ("" for None): for logs and tests.
constexpr const char* WebErrorKindName(WebErrorKind kind) {
  switch (kind) {
    case WebErrorKind::Network:
      return "network";
    case WebErrorKind::Write:
      return "write";
    case WebErrorKind::Memory:
      return "memory";
    case WebErrorKind::Aborted:
      return "aborted";
    default:
      return "";
  }
}

}  // namespace engine

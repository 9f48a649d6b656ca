// HttpFaults: the fault rules of the local HTTP servers (veldrin-serve's DevServer and the tests'
// in-process server), so that every client of web requests can be tried against the same misbehaving
// server. A server hands each request to Before() (delay, injected status, redirects) and, when that
// did not answer, its body to Send() (cut short, lies about the length, stalls, floods, lying zips).
//
// Faults are keyed by request path ("/a/b.bytes"); the empty path means every path, and a rule for
// the exact path wins over it. Requests are numbered from 1 by the server.
//
// Hostile modes:
//   EndlessBody         a chunked body that never ends (64 KiB chunks until the client gives up)
//   SilentAfterHeaders  status and headers (with the real Content-Length), then nothing
//   Drip                the body one byte per dripInterval (default one second)
//   LongerThanLength    Content-Length announces half of the body, all of it is sent
//   ShorterThanLength   Content-Length announces twice the body, the body is sent, then the close
//   RedirectLoop        302 to the same path, for ever
//   RedirectToFile      302 to file:///etc/passwd
//   HugeHeaders         2 MiB of response headers before the body
//   LyingZip            the body as a zip whose entries claim 2 GiB each (local and central headers)
//   MisplacedRange      a range request is answered 206 from half the position asked for
//
// Ranges: a GET that Send() answers 200 honours "Range: bytes=FIRST-[LAST]" (one range) with 206 and
// Content-Range, or 416 past the end, unless an If-Range names a validator other than the answer's
// (then the whole body, 200). The validators given to Send() are sent as ETag and Last-Modified.
//
// Threads: every member may be called from any thread. Waits inside a response (delay, silence,
// drip) end at once when Stop() is called; the owner calls it before stopping its server.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace veldrin::serve {

class HttpFaults {
 public:
  enum class Mode {
    EndlessBody,
    SilentAfterHeaders,
    Drip,
    LongerThanLength,
    ShorterThanLength,
    RedirectLoop,
    RedirectToFile,
    HugeHeaders,
    LyingZip,
    MisplacedRange,
  };

  // Validators of an answer's content; empty ones are not sent.
  struct Validators {
    std::string etag;          // with its quotes
    std::string lastModified;  // an HTTP date
  };
  // A strong ETag of `body`: a hash of its bytes.
  static std::string ContentTag(const std::string& body);

  HttpFaults();
  ~HttpFaults();
  HttpFaults(const HttpFaults&) = delete;
  HttpFaults& operator=(const HttpFaults&) = delete;

  // Request number n (from 1) answers status.
  void FailNth(int n, int status);
  // The next `times` requests of path (negative: all) answer status.
  void FailPath(const std::string& path, int status, int times = -1);
  // Answers to path wait this long first.
  void Delay(const std::string& path, std::chrono::milliseconds delay);
  // Answers to path send only the first `bytes` bytes of their body (the full length announced),
  // then close the connection.
  void CutShort(const std::string& path, std::size_t bytes);
  void Hostile(const std::string& path, Mode mode);
  void set_dripInterval(std::chrono::milliseconds interval);
  // Bodies without a body fault go out at most this many bytes per second, in tenth-of-a-second
  // slices (a slow link); 0, the default: at once.
  void set_bytesPerSecond(std::size_t bytes);
  void ClearFaults();
  // Ends every wait at once; later waits do not wait.
  void Stop();

  // Applies the delay, the injected statuses and the redirects of the request's path; true when
  // `res` is complete (with the status to log in `status`).
  bool Before(const httplib::Request& req, httplib::Response& res, int number, int& status);
  // Sets `body` (with `status`) as the answer, through the body faults of the request's path.
  // Answers the number of body bytes that will be sent (for request logs; 0 for endless).
  std::size_t Send(const httplib::Request& req, httplib::Response& res, std::string body,
                   const std::string& contentType, int status = 200, const Validators& validators = {});

  // `zip` with every entry's uncompressed size (local and central headers) set to 2 GiB.
  static std::string LyingZip(std::string zip);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace veldrin::serve

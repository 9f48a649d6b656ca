#include "tools/veldrin-serve/HttpFaults.h"

#include <httplib.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

namespace veldrin::serve {

struct HttpFaults::State {
  struct PathFault {
    int status;
    // Failures still to give: negative means no limit, 0 means used up.
    int times;
  };

  std::mutex lock;
  std::condition_variable stopCv;
  bool stopping = false;
  std::map<int, int> failNth;
  std::map<std::string, PathFault> failPath;
  std::map<std::string, std::chrono::milliseconds> delays;
  std::map<std::string, std::size_t> cuts;
  std::map<std::string, Mode> hostile;
  std::chrono::milliseconds dripInterval{1000};
  std::size_t bytesPerSecond = 0;

  // Waits up to `d` unless stopping; false once stopping. Called with `g` held.
  bool Wait(std::unique_lock<std::mutex>& g, std::chrono::milliseconds d) {
    // The wait releases the mutex, so other requests and the setters go on meanwhile. The
    // predicate covers spurious wake-ups and a stop that came before the wait.
    stopCv.wait_for(g, d, [this] { return stopping; });
    return !stopping;
  }
  // Takes the mutex itself, for content providers, which run without it.
  bool Wait(std::chrono::milliseconds d) {
    std::unique_lock g(lock);
    return Wait(g, d);
  }
  // Blocks until Stop().
  void WaitForStop() {
    std::unique_lock g(lock);
    stopCv.wait(g, [this] { return stopping; });
  }
  bool Stopping() {
    std::lock_guard g(lock);
    return stopping;
  }

  // An entry for the exact path wins over the "" entry, even if it has no effect: a zero delay for
  // "/a" exempts "/a" from a general delay. Returns end() when neither exists; call with the mutex
  // held, as the iterator points into the shared map.
  template <typename Map>
  static auto Find(Map& map, const std::string& path) {
    auto it = map.find(path);
    return it != map.end() ? it : map.find("");
  }
};

HttpFaults::HttpFaults() : state_(std::make_shared<State>()) {}

HttpFaults::~HttpFaults() { Stop(); }

void HttpFaults::FailNth(int n, int status) {
  std::lock_guard g(state_->lock);
  state_->failNth[n] = status;
}

void HttpFaults::FailPath(const std::string& path, int status, int times) {
  std::lock_guard g(state_->lock);
  state_->failPath[path] = {status, times};
}

void HttpFaults::Delay(const std::string& path, std::chrono::milliseconds delay) {
  std::lock_guard g(state_->lock);
  state_->delays[path] = delay;
}

void HttpFaults::CutShort(const std::string& path, std::size_t bytes) {
  std::lock_guard g(state_->lock);
  state_->cuts[path] = bytes;
}

void HttpFaults::Hostile(const std::string& path, Mode mode) {
  std::lock_guard g(state_->lock);
  state_->hostile[path] = mode;
}

void HttpFaults::set_bytesPerSecond(std::size_t bytes) {
  std::lock_guard g(state_->lock);
  state_->bytesPerSecond = bytes;
}

void HttpFaults::set_dripInterval(std::chrono::milliseconds interval) {
  std::lock_guard g(state_->lock);
  state_->dripInterval = interval;
}

// The drip interval and the stop flag are kept. Answers already under way keep the settings they
// copied in Send.
void HttpFaults::ClearFaults() {
  std::lock_guard g(state_->lock);
  state_->failNth.clear();
  state_->failPath.clear();
  state_->delays.clear();
  state_->cuts.clear();
  state_->hostile.clear();
}

// The flag is set under the mutex so that a waiter cannot check it, miss the notification and then
// sleep on.
void HttpFaults::Stop() {
  {
    std::lock_guard g(state_->lock);
    state_->stopping = true;
  }
  state_->stopCv.notify_all();
}

// True means `res` is complete and `status` is set for the log; false leaves `status` alone and
// the caller goes on. The order is delay, Nth request, path failure, redirect, so a failing
// request is delayed too.
bool HttpFaults::Before(const httplib::Request& req, httplib::Response& res, int number, int& status) {
  State& s = *state_;
  std::unique_lock g(s.lock);
  if (auto d = State::Find(s.delays, req.path); d != s.delays.end() && d->second.count() > 0) {
    // The delay is passed by value and `d` is not used after the wait, because ClearFaults may
    // erase the entry while the mutex is released.
    if (!s.Wait(g, d->second)) {
      res.status = status = 503;
      return true;
    }
  }
  int injected = 0;
  // A hit on the request number leaves the path's count untouched.
  if (auto it = s.failNth.find(number); it != s.failNth.end()) {
    injected = it->second;
  } else if (auto p = State::Find(s.failPath, req.path); p != s.failPath.end() && p->second.times != 0) {
    // With FailPath("/a", 500, 2) the count goes 2, 1, 0: two requests get 500, the third passes.
    // The spent entry stays and still hides a "" rule for "/a".
    if (p->second.times > 0) --p->second.times;
    injected = p->second.status;
  }
  if (injected != 0) {
    res.status = status = injected;
    res.set_content("injected fault", "text/plain");
    return true;
  }
  if (auto h = State::Find(s.hostile, req.path); h != s.hostile.end()) {
    if (h->second == Mode::RedirectLoop || h->second == Mode::RedirectToFile) {
      res.status = status = 302;
      // The loop points back at the request's own target, query included, so a client that follows
      // it asks the same thing again.
      res.set_header("Location", h->second == Mode::RedirectLoop ? req.target : "file:///etc/passwd");
      return true;
    }
  }
  return false;
}

std::string HttpFaults::ContentTag(const std::string& body) {
  std::uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (unsigned char c : body) h = (h ^ c) * 1099511628211ull;
  char tag[32];
  std::snprintf(tag, sizeof tag, "\"%016llx-%zx\"", static_cast<unsigned long long>(h), body.size());
  return tag;
}

namespace {

// "bytes=FIRST-" or "bytes=FIRST-LAST": the first and last positions (last clipped to the body);
// nullopt for any other form, which is then ignored.
std::optional<std::pair<std::size_t, std::size_t>> ParseRange(const std::string& range, std::size_t size) {
  if (range.rfind("bytes=", 0) != 0 || range.find(',') != std::string::npos) return std::nullopt;
  const char* p = range.c_str() + 6;
  char* end = nullptr;
  if (*p < '0' || *p > '9') return std::nullopt;
  const unsigned long long first = std::strtoull(p, &end, 10);
  if (*end != '-') return std::nullopt;
  p = end + 1;
  std::size_t last = size == 0 ? 0 : size - 1;
  if (*p != '\0') {
    const unsigned long long l = std::strtoull(p, &end, 10);
    if (*end != '\0' || l < first) return std::nullopt;
    last = std::min<std::size_t>(last, l);
  }
  return std::make_pair(static_cast<std::size_t>(first), last);
}

}  // namespace

std::size_t HttpFaults::Send(const httplib::Request& req, httplib::Response& res, std::string body,
                             const std::string& contentType, int status, const Validators& validators) {
  std::shared_ptr<State> s = state_;
  std::optional<Mode> mode;
  std::optional<std::size_t> cut;
  std::chrono::milliseconds drip;
  std::size_t rate = 0;
  {
    std::lock_guard g(s->lock);
    if (auto h = State::Find(s->hostile, req.path); h != s->hostile.end()) mode = h->second;
    if (auto c = State::Find(s->cuts, req.path); c != s->cuts.end()) cut = c->second;
    drip = s->dripInterval;
    rate = s->bytesPerSecond;
  }
  // Ranges are answered here, before the body faults; the library's own handling would cut the body
  // a second time.
  const_cast<httplib::Request&>(req).ranges.clear();
  if (status == 200) {
    if (!validators.etag.empty()) res.set_header("ETag", validators.etag);
    if (!validators.lastModified.empty()) res.set_header("Last-Modified", validators.lastModified);
    res.set_header("Accept-Ranges", "bytes");
    const std::string ifRange = req.get_header_value("If-Range");
    const bool current = ifRange.empty() || (!validators.etag.empty() && ifRange == validators.etag) ||
                         (!validators.lastModified.empty() && ifRange == validators.lastModified);
    const auto range =
        req.method == "GET" && current ? ParseRange(req.get_header_value("Range"), body.size()) : std::nullopt;
    if (range && range->first >= body.size()) {
      res.status = 416;
      res.set_header("Content-Range", "bytes */" + std::to_string(body.size()));
      res.set_content("", contentType);
      return 0;
    }
    if (range) {
      std::size_t first = range->first;
      if (mode == Mode::MisplacedRange) first /= 2;
      res.set_header("Content-Range", "bytes " + std::to_string(first) + "-" + std::to_string(range->second) + "/" +
                                          std::to_string(body.size()));
      body = body.substr(first, range->second - first + 1);
      status = 206;
    }
  }
  res.status = status;
  auto shared = std::make_shared<std::string>(std::move(body));
  const std::size_t size = shared->size();
  if (mode == Mode::LyingZip) *shared = LyingZip(std::move(*shared));
  if (mode == Mode::HugeHeaders) {
    const std::string pad(1024, 'h');
    for (int i = 0; i < 2048; ++i) res.set_header("X-Pad-" + std::to_string(i), pad);
  }
  if (cut && *cut < size) {
    const std::size_t keep = *cut;
    res.set_content_provider(size, contentType,
                             [shared, keep](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                               if (offset >= keep)
                                 return false;  // the client sees a short body and a closed connection
                               sink.write(shared->data() + offset, keep - offset);
                               return true;
                             });
    return keep;
  }
  if (!mode && rate > 0 && size > 0 && req.method != "HEAD") {
    const std::size_t slice = std::max<std::size_t>(1, rate / 10);
    res.set_content_provider(size, contentType,
                             [s, shared, slice](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                               if (offset > 0 && !s->Wait(std::chrono::milliseconds(100))) return false;
                               return sink.write(shared->data() + offset, std::min(slice, shared->size() - offset));
                             });
    return size;
  }
  if (!mode || mode == Mode::LyingZip || mode == Mode::HugeHeaders || req.method == "HEAD") {
    res.set_content(*shared, contentType);
    return size;
  }
  switch (*mode) {
    case Mode::EndlessBody:
      res.set_chunked_content_provider(contentType, [s](std::size_t, httplib::DataSink& sink) {
        static const std::string chunk(64 * 1024, 'x');
        return !s->Stopping() && sink.write(chunk.data(), chunk.size());
      });
      return 0;
    case Mode::SilentAfterHeaders:
      res.set_content_provider(size, contentType, [s](std::size_t, std::size_t, httplib::DataSink&) {
        s->WaitForStop();
        return false;
      });
      return 0;
    case Mode::Drip:
      res.set_content_provider(size, contentType,
                               [s, shared, drip](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 if (offset > 0 && !s->Wait(drip)) return false;
                                 return sink.write(shared->data() + offset, 1);
                               });
      return size;
    case Mode::LongerThanLength:
      res.set_content_provider(size / 2, contentType,
                               [shared](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 if (offset > 0) return false;
                                 sink.write(shared->data(), shared->size());
                                 return true;
                               });
      return size;
    case Mode::ShorterThanLength:
      res.set_content_provider(size * 2 + 1, contentType,
                               [shared](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 if (offset > 0) return false;
                                 sink.write(shared->data(), shared->size());
                                 return true;
                               });
      return size;
    default:
      res.set_content(*shared, contentType);
      return size;
  }
}

// Makes zip entries claim 2 GiB unpacked (0x80000000, stored low byte first as 00 00 00 80).
// Headers are found by scanning for their signatures, not by parsing the archive; data without
// them comes back unchanged.
std::string HttpFaults::LyingZip(std::string zip) {
  // Local file headers carry the uncompressed size at offset 22, central directory records at 24.
  const std::uint32_t lie = 0x80000000u;
  auto patch = [&](std::size_t at) {
    // A header cut off at the end of the data is left alone rather than written past the end.
    if (at + 4 > zip.size()) return;
    for (int i = 0; i < 4; ++i) zip[at + static_cast<std::size_t>(i)] = static_cast<char>((lie >> (8 * i)) & 0xFF);
  };
  for (std::size_t i = 0; i + 4 <= zip.size(); ++i) {
    if (std::memcmp(zip.data() + i, "PK\x03\x04", 4) == 0) patch(i + 22);
    if (std::memcmp(zip.data() + i, "PK\x01\x02", 4) == 0) patch(i + 24);
  }
  return zip;
}

}  // namespace veldrin::serve

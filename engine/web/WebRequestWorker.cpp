#include "engine/web/WebRequestWorker.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/web/FileFlusher.h"
#include "engine/web/WebTransfer.h"

namespace engine {

namespace {

const char* ReasonPhrase(long code) {
  switch (code) {
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 408:
      return "Request Timeout";
    case 409:
      return "Conflict";
    case 410:
      return "Gone";
    case 413:
      return "Payload Too Large";
    case 416:
      return "Range Not Satisfiable";
    case 429:
      return "Too Many Requests";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    default:
      return code < 500 ? "Client Error" : "Server Error";
  }
}

// Strips line ends and spaces from the back, but only spaces from the front.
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
// A file being written starts its writing back every so many bytes, so the final flush finds little.
constexpr std::uint64_t kWriteBackStep = 1024 * 1024;
// A partial file's validator longer than this is not ours.
constexpr std::size_t kValidatorLimit = 4096;

std::string ValidatorPath(const std::string& file) { return file + ".validator"; }

// The body of one transfer on its way to a file, hashed as it goes. Worker thread only.
struct FileSink {
  int fd = -1;
  EVP_MD_CTX* md = nullptr;
  std::uint64_t resumeFrom = 0;  // the size of the partial file asked to be continued (0: none)
  std::uint64_t offset = 0;      // bytes in the file before this response's body
  std::uint64_t written = 0;     // bytes of this response's body written
  std::uint64_t sinceWriteBack = 0;
  bool opened = false;
  bool dropPartial = false;  // the partial file cannot be continued: remove it at the end

  ~FileSink() {
    if (fd >= 0) ::close(fd);
    if (md) EVP_MD_CTX_free(md);
  }
};

struct Active {
  std::shared_ptr<WebTransfer> t;
  curl_slist* headers = nullptr;
  char errbuf[CURL_ERROR_SIZE] = {};
  // The stall rule: the bytes moved at the start of the current window, and when it started.
  std::uint64_t windowMoved = 0;
  std::chrono::steady_clock::time_point windowStart = std::chrono::steady_clock::now();
  FileSink sink;
  bool outOfMemory = false;  // an allocation failed inside a callback (no text can be made there)
};

constexpr const char* kOutOfMemory = "Out of memory while receiving the response";

std::string BodyLimitError(std::uint64_t limit) {
  return "Response body larger than the limit of " + std::to_string(limit) + " bytes";
}

// Runs a callback's work; a failed allocation or any other exception fails the transfer instead of
// leaving through curl (answers `failed` then, which makes curl stop the transfer).
template <class F>
auto Guarded(Active& a, decltype(std::declval<F>()()) failed, F&& work) {
  try {
    return work();
  } catch (...) {
    a.outOfMemory = true;
  }
  return failed;
}

long StatusOf(const std::string& statusLine) {
  const auto sp = statusLine.find(' ');
  return sp == std::string::npos ? 0 : std::strtol(statusLine.c_str() + sp + 1, nullptr, 10);
}

std::string HeaderOf(const WebTransfer& t, const char* name) {
  for (const auto& [k, v] : t.responseHeaders)
    if (k == name) return v;
  return {};
}

// The validator a later request can name in If-Range: a strong ETag, else Last-Modified.
std::string Validator(const WebTransfer& t) {
  std::string etag = HeaderOf(t, "etag");
  if (!etag.empty() && etag.rfind("W/", 0) != 0) return etag;
  return HeaderOf(t, "last-modified");
}

// The first byte position of "Content-Range: bytes FIRST-LAST/LENGTH"; nullopt when malformed.
std::optional<std::uint64_t> RangeStart(const std::string& contentRange) {
  if (contentRange.rfind("bytes ", 0) != 0) return std::nullopt;
  const char* p = contentRange.c_str() + 6;
  char* end = nullptr;
  const unsigned long long first = std::strtoull(p, &end, 10);
  if (end == p || *end != '-') return std::nullopt;
  return first;
}

bool WriteAll(int fd, const char* data, std::size_t len) {
  while (len > 0) {
    const ssize_t n = ::write(fd, data, len);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    len -= static_cast<std::size_t>(n);
  }
  return true;
}

bool FailWrite(WebTransfer& t, const char* what) {
  const int err = errno;
  t.limitErrorKind = WebErrorKind::Write;
  t.limitError =
      std::string("Write failed : ") + t.filePath + "\n err : " + what + ": " + std::generic_category().message(err);
  return false;
}

// Feeds the first `bytes` bytes of the open file into the hash.
bool HashExisting(FileSink& s, WebTransfer& t, std::uint64_t bytes) {
  std::vector<char> buf(1024 * 1024);
  std::uint64_t at = 0;
  while (at < bytes) {
    const ssize_t n =
        ::pread(s.fd, buf.data(), static_cast<std::size_t>(std::min<std::uint64_t>(buf.size(), bytes - at)),
                static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return FailWrite(t, "reading the partial file");
    EVP_DigestUpdate(s.md, buf.data(), static_cast<std::size_t>(n));
    at += static_cast<std::uint64_t>(n);
  }
  return true;
}

// Opens the file for the body of the current (final) response: continued when the server answered
// the range asked for, started over otherwise. False (with the reason set) when it cannot.
bool OpenSink(Active& a) {
  WebTransfer& t = *a.t;
  FileSink& s = a.sink;
  s.opened = true;
  s.md = EVP_MD_CTX_new();
  if (!s.md || EVP_DigestInit_ex(s.md, EVP_sha256(), nullptr) != 1) {
    a.outOfMemory = true;
    return false;
  }
  std::uint64_t from = 0;
  if (StatusOf(t.statusLine) == 206) {
    const auto start = RangeStart(HeaderOf(t, "content-range"));
    if (!start || (*start != 0 && *start != s.resumeFrom) || s.resumeFrom == 0) {
      s.dropPartial = true;
      t.limitError =
          "The partial answer does not continue the file (Content-Range: " + HeaderOf(t, "content-range") + ")";
      return false;
    }
    from = *start;
  }
  if (t.bodyLimit > 0 && from + t.announced > t.bodyLimit) {
    t.limitError = BodyLimitError(t.bodyLimit);
    s.dropPartial = true;
    return false;
  }
  s.fd = ::open(t.filePath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | (from == 0 ? O_TRUNC : 0), 0644);
  if (s.fd < 0) return FailWrite(t, "opening");
  if (from > 0) {
    if (!HashExisting(s, t, from)) return false;
    if (::ftruncate(s.fd, static_cast<off_t>(from)) != 0 || ::lseek(s.fd, static_cast<off_t>(from), SEEK_SET) < 0)
      return FailWrite(t, "continuing");
    t.resumedFrom = from;
  } else {
    // The validator of what the file now holds, for a later attempt to continue it with.
    const std::string validator = Validator(t);
    const std::string vpath = ValidatorPath(t.filePath);
    if (validator.empty() || validator.size() > kValidatorLimit) {
      ::unlink(vpath.c_str());
    } else {
      const int vfd = ::open(vpath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (vfd < 0) return FailWrite(t, "writing its validator");
      const bool ok = WriteAll(vfd, validator.data(), validator.size());
      if (::close(vfd) != 0 || !ok) return FailWrite(t, "writing its validator");
    }
  }
  s.offset = from;
  return true;
}

size_t BodyToFile(Active& a, const char* data, size_t len) {
  WebTransfer& t = *a.t;
  FileSink& s = a.sink;
  const long status = StatusOf(t.statusLine);
  if (status >= 300 || (status < 200 && !t.statusLine.empty())) {
    // An error page is not the file.
    t.moved += len;
    return len;
  }
  if (!s.opened && !OpenSink(a)) return 0;
  if (s.fd < 0) return 0;
  if (t.bodyLimit > 0 && len > t.bodyLimit - std::min(t.bodyLimit, s.offset + s.written)) {
    // Longer than any content the name can have: what the file holds is of no use either.
    t.limitError = BodyLimitError(t.bodyLimit);
    s.dropPartial = true;
    return 0;
  }
  if (!WriteAll(s.fd, data, len)) return FailWrite(t, "writing");
  EVP_DigestUpdate(s.md, data, len);
  s.written += len;
  s.sinceWriteBack += len;
  if (t.flushFile && s.sinceWriteBack >= kWriteBackStep) {
    ::sync_file_range(s.fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    s.sinceWriteBack = 0;
  }
  t.received = s.offset + s.written;
  t.moved += len;
  return len;
}

size_t BodyToMemory(WebTransfer& t, const char* data, size_t len) {
  std::vector<std::uint8_t>& b = t.bytes;
  if (t.bodyLimit > 0 && len > t.bodyLimit - b.size()) {
    t.limitError = BodyLimitError(t.bodyLimit);
    return 0;
  }
  if (b.capacity() - b.size() < len) {
    // The announced or expected size was reserved already; past it (or without one) grow by a
    // quarter of what is held, never past the limit: storage follows the bytes received.
    std::uint64_t want = b.size() + std::max<std::uint64_t>(len, b.size() / 4);
    if (b.empty() && t.expectedBytes >= len) want = t.expectedBytes;
    if (t.bodyLimit > 0) want = std::min(want, t.bodyLimit);
    b.reserve(static_cast<std::size_t>(want));
  }
  b.insert(b.end(), reinterpret_cast<const std::uint8_t*>(data), reinterpret_cast<const std::uint8_t*>(data) + len);
  t.received = b.size();
  t.moved += len;
  return len;
}

size_t OnBody(char* data, size_t size, size_t n, void* user) {
  auto* a = static_cast<Active*>(user);
  WebTransfer& t = *a->t;
  if (t.abort) return 0;
  const size_t len = size * n;
  return Guarded(*a, size_t{0},
                 [&] { return t.filePath.empty() ? BodyToMemory(t, data, len) : BodyToFile(*a, data, len); });
}

size_t OnHeader(char* data, size_t size, size_t n, void* user) {
  auto* a = static_cast<Active*>(user);
  WebTransfer& t = *a->t;
  const size_t len = size * n;
  return Guarded(*a, size_t{0}, [&]() -> size_t {
    t.moved += len;
    t.headerBytes += len;
    if (t.headerBytes > kHeaderLimit) {
      t.limitError = "Response headers larger than " + std::to_string(kHeaderLimit) + " bytes";
      return 0;
    }
    std::string line = Trim(std::string(data, len));
    if (line.rfind("HTTP/", 0) == 0) {
      // A new response begins (after a redirect or a 100 Continue): forget the previous one.
      t.statusLine = line;
      t.responseHeaders.clear();
      t.bytes.clear();
      t.announced = 0;
      t.received = 0;
      t.total = 0;
    } else if (auto colon = line.find(':'); colon != std::string::npos) {
      std::string name = line.substr(0, colon);
      std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
      std::string value = Trim(line.substr(colon + 1));
      if (name == "content-length") {
        char* end = nullptr;
        const unsigned long long length = std::strtoull(value.c_str(), &end, 10);
        if (end != value.c_str() && *end == '\0') {
          if (t.bodyLimit > 0 && length > t.bodyLimit) {
            t.limitError = BodyLimitError(t.bodyLimit);
            a->sink.dropPartial = true;
            return 0;
          }
          t.announced = length;
          // A body kept in memory is stored in exactly the announced length (never past the limit).
          if (t.filePath.empty()) t.bytes.reserve(static_cast<std::size_t>(length));
        }
      }
      t.responseHeaders.emplace_back(std::move(name), std::move(value));
    }
    return len;
  });
}

int OnProgress(void* user, curl_off_t dltotal, curl_off_t, curl_off_t, curl_off_t ulnow) {
  auto* a = static_cast<Active*>(user);
  WebTransfer& t = *a->t;
  if (dltotal > 0) t.total = a->sink.offset + static_cast<std::uint64_t>(dltotal);
  if (ulnow > 0) t.uploaded = static_cast<std::uint64_t>(ulnow);
  return t.abort ? 1 : 0;
}

// done changes under doneLock so that a waiter cannot miss it between testing the flag and going
// to sleep. The results must be written before this call.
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
  std::vector<curl_socket_t> sockets;  // the open sockets of the transfers' connections; worker thread only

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
    // curl_multi_wakeup may be called from another thread while the worker sits in
    // curl_multi_poll, unlike most calls on a multi handle.
    if (multi) curl_multi_wakeup(multi);
  }

  // A transfer that cannot be set up (memory is short) completes at once with that error.
  void Add(const std::shared_ptr<WebTransfer>& t) {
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

  // With resume, asks for the rest of the partial file, provided the server still has what its
  // validator names; any other answer starts the file over.
  static void AskForTheRest(Active& a) {
    const WebTransfer& t = *a.t;
    struct stat st {};
    if (::stat(t.filePath.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return;
    const int vfd = ::open(ValidatorPath(t.filePath).c_str(), O_RDONLY | O_CLOEXEC);
    if (vfd < 0) return;
    char buf[kValidatorLimit];
    const ssize_t n = ::read(vfd, buf, sizeof buf);
    ::close(vfd);
    if (n <= 0) return;
    const std::string validator(buf, static_cast<std::size_t>(n));
    if (validator.find_first_of("\r\n") != std::string::npos) return;
    a.sink.resumeFrom = static_cast<std::uint64_t>(st.st_size);
    a.headers = curl_slist_append(a.headers, ("Range: bytes=" + std::to_string(st.st_size) + "-").c_str());
    a.headers = curl_slist_append(a.headers, ("If-Range: " + validator).c_str());
  }

  // Sets the handle up for a's transfer and adds it to the multi handle; throws when memory is short.
  void Setup(CURL* e, std::unique_ptr<Active>& a) {
    WebTransfer* tr = a->t.get();
    curl_easy_setopt(e, CURLOPT_URL, tr->url.c_str());
    curl_easy_setopt(e, CURLOPT_PRIVATE, a.get());
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, a->errbuf);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, a.get());
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, a.get());
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, a.get());
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_OPENSOCKETFUNCTION, &OpenSocket);
    curl_easy_setopt(e, CURLOPT_OPENSOCKETDATA, this);
    curl_easy_setopt(e, CURLOPT_CLOSESOCKETFUNCTION, &CloseSocket);
    curl_easy_setopt(e, CURLOPT_CLOSESOCKETDATA, this);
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
    for (const auto& [name, value] : tr->headers)
      a->headers = curl_slist_append(a->headers, (name + ": " + value).c_str());
    // A POST body is sent at once, without waiting for "100 Continue".
    if (tr->method == "POST") a->headers = curl_slist_append(a->headers, "Expect:");
    if (!tr->filePath.empty() && tr->resume && !tr->isFile) AskForTheRest(*a);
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
    try {
      if (code == CURLE_OK && status == 416) {
        // A range past the end: the partial file is whole, or of no use.
        if (AdoptWholePartial(*a)) {
          status = 200;
        } else {
          a->sink.dropPartial = true;
        }
      }
      if (!t.abort && t.limitError.empty() && !a->outOfMemory && code == CURLE_OK && !t.filePath.empty() &&
          status < 300)
        CloseSink(*a, true);
      if (t.abort) {
        t.error = "Request aborted";
        t.errorKind = WebErrorKind::Aborted;
      } else if (a->outOfMemory) {
        t.error = kOutOfMemory;
        t.errorKind = WebErrorKind::Memory;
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
    } catch (...) {
      a->outOfMemory = true;
    }
    if (a->outOfMemory && t.errorKind != WebErrorKind::Memory) {
      // Making the text can fail too; the kind still tells.
      t.errorKind = WebErrorKind::Memory;
      try {
        t.error = kOutOfMemory;
      } catch (...) {
      }
    }
    if (!t.filePath.empty()) CloseSink(*a, false);
    t.responseCode = status;
    if (t.total == 0 || t.total < t.received) t.total = t.received.load();
    curl_slist_free_all(a->headers);
    curl_easy_cleanup(e);
    Publish(t);
  }

  // A range past the end of a partial file that is as long as the content ("Content-Range: bytes
  // */LENGTH"): the file is whole already (the earlier attempt ended before it was taken). Opens it
  // for CloseSink as if it had just been written.
  static bool AdoptWholePartial(Active& a) {
    WebTransfer& t = *a.t;
    FileSink& s = a.sink;
    if (t.filePath.empty() || s.resumeFrom == 0 || s.opened) return false;
    const std::string range = HeaderOf(t, "content-range");
    if (range != "bytes */" + std::to_string(s.resumeFrom)) return false;
    s.dropPartial = false;
    s.opened = true;
    s.md = EVP_MD_CTX_new();
    if (!s.md || EVP_DigestInit_ex(s.md, EVP_sha256(), nullptr) != 1) return false;
    s.fd = ::open(t.filePath.c_str(), O_RDWR | O_CLOEXEC);
    if (s.fd < 0 || !HashExisting(s, t, s.resumeFrom)) return false;
    s.offset = s.resumeFrom;
    t.resumedFrom = s.resumeFrom;
    t.received = s.resumeFrom;
    return true;
  }

  // Completes the file (ok: the whole answer arrived; its hash is taken and, when asked, it is
  // flushed) or leaves what arrived for a later attempt. Idempotent.
  static void CloseSink(Active& a, bool ok) {
    WebTransfer& t = *a.t;
    FileSink& s = a.sink;
    if (ok) {
      if (!s.opened && !OpenSink(a)) return;  // an empty body still makes an (empty) file
      if (s.fd < 0) return;
      const int fd = std::exchange(s.fd, -1);
      if (t.flushFile) {
        // Put on disk by the flusher while the transfers go on; the caller waits for it before it
        // records the file as complete (WebRequest::WaitForFileFlushes).
        FileFlusher::Instance().Submit(fd, t.filePath);
      } else if (::close(fd) != 0) {
        FailWrite(t, "closing");
        return;
      }
      unsigned int len = 0;
      EVP_DigestFinal_ex(s.md, t.digest.data(), &len);
      return;
    }
    if (s.fd >= 0) ::close(std::exchange(s.fd, -1));
    // A file that could not be written is removed too: its space goes back to the player.
    if (s.dropPartial || t.errorKind == WebErrorKind::Write) {
      ::unlink(t.filePath.c_str());
      ::unlink(ValidatorPath(t.filePath).c_str());
    }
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
      for (const auto& t : adds) Add(t);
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

  // Makes the close of a given-up transfer's connection a reset. A plain close leaves in the kernel
  // what was not yet acknowledged (after a cut: often the request itself), which it keeps sending; a
  // server reached later answers that abandoned request in full into a connection nobody reads.
  void ResetConnection(CURL* e) const {
    long port = 0;
    if (curl_easy_getinfo(e, CURLINFO_LOCAL_PORT, &port) != CURLE_OK || port <= 0) return;
    for (const curl_socket_t fd : sockets) {
      sockaddr_storage local{};
      socklen_t len = sizeof local;
      if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) != 0) continue;
      const auto own = local.ss_family == AF_INET6 ? reinterpret_cast<const sockaddr_in6&>(local).sin6_port
                                                   : reinterpret_cast<const sockaddr_in&>(local).sin_port;
      if (ntohs(own) != port) continue;
      const linger now{1, 0};
      ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
    }
  }

  // The sockets of the transfers' connections, so that one can be found by its local port.
  static curl_socket_t OpenSocket(void* user, curlsocktype, curl_sockaddr* address) {
    const curl_socket_t fd = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    if (fd != CURL_SOCKET_BAD) {
      try {
        static_cast<Impl*>(user)->sockets.push_back(fd);
      } catch (const std::bad_alloc&) {
        ::close(fd);
        return CURL_SOCKET_BAD;
      }
    }
    return fd;
  }
  static int CloseSocket(void* user, curl_socket_t fd) {
    auto& sockets = static_cast<Impl*>(user)->sockets;
    std::erase(sockets, fd);
    return ::close(fd);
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
      ResetConnection(e);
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
  // Built after the worker on the first call; its destructor runs at exit and stops the thread.
  static ExitStopper stopper{w};
  (void)stopper;
  return *w;
}

WebRequestWorker::WebRequestWorker() : impl_(std::make_unique<Impl>()) {}

WebRequestWorker::~WebRequestWorker() { Shutdown(); }

// Only the first call does the work. The lock is released before the join, because Loop needs it
// to see stop; the multi handle is freed only once the thread has ended.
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
  // Set before the lock is taken, so curl's callbacks can stop the transfer even before Loop reads
  // the cancel queue.
  t->abort = true;
  std::lock_guard g(impl_->lock);
  if (!impl_->started || impl_->stop) return;
  impl_->cancels.push_back(t);
  impl_->Wake();
}

}  // namespace engine

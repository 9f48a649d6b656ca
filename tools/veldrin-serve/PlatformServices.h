// PlatformServices: the local stand-ins for the store's login, play-time limits and review page, and for
// the advertising network, served over HTTP on 127.0.0.1 (a listener of its own, beside the file server).
// The request and reply formats are in doc/platform-services.md. Every reply is a JSON object that echoes
// the request's "X-Request-Id" header as "request_id".
//
// Behaviour is configured through Config (from veldrin-serve's options or a test) and can be changed
// while serving; tests also approve or refuse pending logins by hand and queue anti-addiction codes.
// Access tokens and device codes never appear in the request log or in onLog lines.
// Start() binds (port 0 = any free port) and serves on worker threads until Stop() or destruction.
// Config, the hooks and the log are safe from any thread; Start/Stop belong to the owning thread.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace veldrin::serve {

class PlatformServices {
 public:
  enum class Night { Auto, On, Off };

  struct Config {
    std::string clientId;              // the only client id logins are granted for ("" = any)
    bool autoApprove = false;          // device codes are approved as soon as they are issued
    bool refuseLogins = false;         // approval answers access_denied instead of a token
    int deviceCodeSeconds = 300;       // lifetime of a device code
    int pollIntervalSeconds = 1;       // the interval the client is told to poll at
    int tokenSeconds = 7 * 24 * 3600;  // lifetime of an access token
    bool profileFails = false;         // the profile answers 401 to every token
    std::string userName = "Player";
    std::string openId = "openid-0001";
    std::string unionId = "unionid-0001";
    bool minor = false;           // the account is a minor's
    int minorPlaySeconds = 3600;  // play time a minor gets before 1030
    Night night = Night::Auto;    // Auto: minors may not play from 22:00 to 08:00 local time
    bool cancelRealName = false;  // start-up answers 9002 (real-name step cancelled)
    bool reviewOpens = true;
    bool adsInitFails = false;
    bool userInEu = false;
    int adFillPercent = 100;   // share of loads that get an advertisement
    bool adPlayFails = false;  // a finished playback earns a play failure instead of a reward
    int adDurationMs = 1000;   // simulated playback time
  };

  PlatformServices();
  explicit PlatformServices(Config config);
  ~PlatformServices();
  PlatformServices(const PlatformServices&) = delete;
  PlatformServices& operator=(const PlatformServices&) = delete;

  // keepAliveSeconds: idle time before a kept-alive connection is closed; Stop() waits for open
  // connections up to this long.
  bool Start(const std::string& host = "127.0.0.1", int port = 0, int keepAliveSeconds = 5);
  void Stop();
  int port() const { return port_; }
  std::string baseUrl() const;  // "http://127.0.0.1:PORT/"

  Config config() const;
  void set_config(Config config);

  // User codes issued and neither approved, refused nor expired, oldest first.
  std::vector<std::string> PendingUserCodes() const;
  // false when there is no such pending code.
  bool Approve(const std::string& userCode);
  bool Refuse(const std::string& userCode);
  // Queues a code for every anti-addiction session; the client gets it with its next heartbeat.
  void QueueCode(int code);
  // Calls by path ("POST /anti/enter 200"), oldest first.
  std::vector<std::string> requestLog() const;
  // Load requests the ad network got: the parameter map of each, oldest first.
  std::vector<std::map<std::string, std::string>> adLoads() const;

  std::function<void(const std::string&)> onLog;  // set before Start

 private:
  struct DeviceCode;
  struct Session;
  struct Handlers;  // one function per route
  // Binds every route and the request log to its handler.
  void Route();
  std::string Issue(const std::string& prefix);

  Config config_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  std::string host_ = "127.0.0.1";

  mutable std::mutex lock_;
  std::map<std::string, std::shared_ptr<DeviceCode>> byDevice_;  // device code -> state
  std::vector<std::shared_ptr<DeviceCode>> issued_;
  std::map<std::string, std::string> tokens_;  // token -> open id
  std::map<std::string, long long> tokenExpiry_;
  std::map<std::string, std::shared_ptr<Session>> sessions_;
  std::map<std::string, std::string> ads_;  // ad id -> placement
  std::vector<std::map<std::string, std::string>> adLoads_;
  std::vector<std::string> log_;
  unsigned long long serial_ = 0;
  long long fillCredit_ = 0;
};

}  // namespace veldrin::serve

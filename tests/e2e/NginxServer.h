// An nginx serving a folder as static files on a loopback port, the way a CDN serves resource
// versions. The configuration is written into a work folder of the test (with the logs, the pid file
// and nginx's temporary folders), nginx runs in the foreground as one process of the test's user, and
// Stop (or the destructor) ends it. Paths given as JSON paths are answered with the type
// application/json whatever their extension (an update reply stored under the query's path).
// Not copyable; one thread.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/ChildProcess.h"

namespace e2e {

class NginxServer {
 public:
  // The nginx program, or empty when none is installed (PATH, then /usr/sbin).
  static std::string Binary();
  // The configuration for serving `root` on 127.0.0.1:`port` with everything nginx writes in `work`.
  static std::string Config(const std::filesystem::path& root, int port, const std::filesystem::path& work,
                            const std::vector<std::string>& jsonPaths);

  // Starts nginx on a free port and waits until it accepts connections; false with `error` set when
  // it could not (the error log's text included).
  bool Start(const std::filesystem::path& root, const std::filesystem::path& work,
             const std::vector<std::string>& jsonPaths, std::string* error);
  ~NginxServer() { Stop(); }
  void Stop();

  int port() const { return port_; }
  std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
  // The request lines of the access log so far ("GET /AssetBundles/lua.assetbundle 200").
  std::vector<std::string> Requests() const;

 private:
  std::unique_ptr<ChildProcess> process_;
  std::filesystem::path work_;
  int port_ = 0;
};

}  // namespace e2e

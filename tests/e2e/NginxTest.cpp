// The update served the way production serves it: the 1.0.1 resources and the update reply as static
// files from nginx (configuration written here, a loopback port), the client updating through it.
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/common/TempDir.h"
#include "tests/e2e/E2eSupport.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;
using testing_support::WriteFile;

constexpr const char* kNginx = "/usr/sbin/nginx";

int FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

TEST(Nginx, ClientUpdatesFromStaticFiles) {
  if (::access(kNginx, X_OK) != 0)
    GTEST_SKIP() << "nginx is not installed (" << kNginx << "): the static-file update test needs Debian's "
                 << "nginx-light (scripts/install-deps.sh installs it)";
  TempDir dir;
  e2e::PackDemoVersions(dir.path());
  const int port = FreePort();
  const std::string base = "http://127.0.0.1:" + std::to_string(port) + "/";
  // The reply is a file like any other; nginx answers the query path with it and ignores the query.
  WriteFile(dir / "server/gameapi/app/quessor/api/app_version/checkgame/index.php",
            R"({"app_version": "1.0.0", "res_version": "1.0.1", "res": ")" + base + R"(AssetBundles/", "is_open": 1})");
  const fs::path prefix = dir / "nginx";
  fs::create_directories(prefix / "logs");
  WriteFile(prefix / "nginx.conf",
            "daemon off;\nmaster_process off;\npid " + (prefix / "nginx.pid").string() + ";\nerror_log " +
                (prefix / "logs/error.log").string() +
                ";\nevents { worker_connections 64; }\n"
                "http {\n  access_log " + (prefix / "logs/access.log").string() + ";\n"
                "  client_body_temp_path " + (prefix / "body").string() + ";\n"
                "  proxy_temp_path " + (prefix / "proxy").string() + ";\n"
                "  fastcgi_temp_path " + (prefix / "fastcgi").string() + ";\n"
                "  uwsgi_temp_path " + (prefix / "uwsgi").string() + ";\n"
                "  scgi_temp_path " + (prefix / "scgi").string() + ";\n"
                "  default_type application/octet-stream;\n"
                "  server {\n    listen 127.0.0.1:" + std::to_string(port) + ";\n    root " +
                (dir / "server").string() + ";\n  }\n}\n");
  e2e::Child nginx({kNginx, "-p", prefix.string(), "-c", (prefix / "nginx.conf").string()});
  ASSERT_TRUE(nginx.started());
  // nginx prints nothing when it serves; a first request tells when it listens.
  bool up = false;
  for (int i = 0; i < 200 && !up; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    up = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    if (!up && nginx.Wait(std::chrono::milliseconds(20)) >= 0) break;  // it ended: the port was taken
  }
  ASSERT_TRUE(up) << nginx.output() << testing_support::ReadFile(prefix / "logs/error.log");

  // The store login is no CDN's business: veldrin-serve runs the platform services beside nginx.
  e2e::Serve platform(dir / "streaming");
  ASSERT_FALSE(platform.platformUrl.empty()) << platform.child.output();
  const auto persistent = dir / "persistent";
  const auto r = e2e::RunClient(dir.path(), persistent, {"--center-url", base, "--platform-url", platform.platformUrl});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("GameMain: running resources 1.0.1\n"), std::string::npos) << r.output;
  EXPECT_EQ(e2e::PersistentVersion(persistent, dir / "streaming/AssetBundles"), "1.0.1");
  const std::string log = testing_support::ReadFile(prefix / "logs/access.log");
  EXPECT_NE(log.find("GET /gameapi/app/quessor/api/app_version/checkgame/index.php?mac_id="), std::string::npos) << log;
  EXPECT_NE(log.find("GET /AssetBundles/lua.assetbundle"), std::string::npos) << log;
  nginx.Signal(SIGTERM);
  EXPECT_EQ(nginx.Wait(std::chrono::seconds(10)), 0) << nginx.output();
}

}  // namespace

// The update served the way production serves it: the resources and the update reply as static files
// from nginx (configuration written here, a loopback port), the client updating through it.
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/assets/Hash128.h"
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

// nginx on a loopback port with the configuration's server block body `locations` (root and
// locations), its files below PREFIX (logs/access.log is the request log, each line ending with the
// request's Range and If-Range); `up` tells whether it listens.
struct Nginx {
  Nginx(const fs::path& prefixFolder, const std::string& locations) : prefix(prefixFolder), port(FreePort()) {
    base = "http://127.0.0.1:" + std::to_string(port) + "/";
    fs::create_directories(prefix / "logs");
    Configure(locations);
  }
  // Writes the configuration and (re)starts nginx with it.
  void Configure(const std::string& locations) {
    Stop();
    std::string http =
        "  log_format ranges '$remote_addr - $remote_user [$time_local] \"$request\" $status $body_bytes_sent '\n"
        "                    '\"$http_referer\" \"$http_user_agent\" range=\"$http_range\" "
        "if-range=\"$http_if_range\"';\n"
        "  access_log " +
        (prefix / "logs/access.log").string() + " ranges;\n";
    for (const char* temp : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"}) {
      const std::string name = temp;
      http += "  " + name + "_temp_path " + (prefix / (name == "client_body" ? "body" : name)).string() + ";\n";
    }
    WriteFile(prefix / "nginx.conf",
              "daemon off;\nmaster_process off;\npid " + (prefix / "nginx.pid").string() + ";\nerror_log " +
                  (prefix / "logs/error.log").string() + ";\nevents { worker_connections 64; }\nhttp {\n" + http +
                  "  default_type application/octet-stream;\n  server {\n    listen 127.0.0.1:" + std::to_string(port) +
                  ";\n" + locations + "  }\n}\n");
    child = std::make_unique<e2e::Child>(
        std::vector<std::string>{kNginx, "-p", prefix.string(), "-c", (prefix / "nginx.conf").string()});
    // nginx prints nothing when it serves; a first request tells when it listens.
    up = false;
    for (int i = 0; i < 200 && !up && child->started(); ++i) {
      const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in addr{};
      addr.sin_family = AF_INET;
      addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      addr.sin_port = htons(static_cast<std::uint16_t>(port));
      up = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
      ::close(fd);
      if (!up && child->Wait(std::chrono::milliseconds(20)) >= 0) break;  // it ended: the port was taken
    }
  }
  // Ends nginx as its operator would; its exit status (0 when it was not running).
  int Stop() {
    if (!child) return 0;
    child->Signal(SIGTERM);
    const int status = child->Wait(std::chrono::seconds(10));
    child.reset();
    return status;
  }
  std::string failure() const {
    return (child ? child->output() : "") + testing_support::ReadFile(prefix / "logs/error.log");
  }
  std::string accessLog() const { return testing_support::ReadFile(prefix / "logs/access.log"); }

  fs::path prefix;
  int port;
  std::string base;
  std::unique_ptr<e2e::Child> child;
  bool up = false;
};

// The 1.0.1 update reply below SERVER: a file like any other; nginx answers the query path with it and
// ignores the query.
void WriteUpdateReply(const fs::path& server, const std::string& base) {
  WriteFile(server / "gameapi/app/quessor/api/app_version/checkgame/index.php",
            R"({"app_version": "1.0.0", "res_version": "1.0.1", "res": ")" + base + R"(AssetBundles/", "is_open": 1})");
}

bool HaveNginx() { return ::access(kNginx, X_OK) == 0; }
#define SKIP_WITHOUT_NGINX()                                                                               \
  if (!HaveNginx())                                                                                        \
  GTEST_SKIP() << "nginx is not installed (" << kNginx << "): the static-file update test needs Debian's " \
               << "nginx-light (scripts/install-deps.sh installs it)"

TEST(Nginx, ClientUpdatesFromStaticFiles) {
  SKIP_WITHOUT_NGINX();
  TempDir dir;
  e2e::PackDemoVersions(dir.path());
  Nginx nginx(dir / "nginx", "    root " + (dir / "server").string() + ";\n");
  WriteUpdateReply(dir / "server", nginx.base);
  ASSERT_TRUE(nginx.up) << nginx.failure();
  const std::string base = nginx.base;

  // The store login is no CDN's business: veldrin-serve runs the platform services beside nginx.
  e2e::Serve platform(dir / "streaming");
  ASSERT_FALSE(platform.platformUrl.empty()) << platform.child.output();
  const auto persistent = dir / "persistent";
  const auto r = e2e::RunClient(dir.path(), persistent, {"--center-url", base, "--platform-url", platform.platformUrl});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("GameMain: running resources 1.0.1\n"), std::string::npos) << r.output;
  EXPECT_EQ(e2e::PersistentVersion(persistent, dir / "streaming/AssetBundles"), "1.0.1");
  const std::string log = nginx.accessLog();
  EXPECT_NE(log.find("GET /gameapi/app/quessor/api/app_version/checkgame/index.php?mac_id="), std::string::npos) << log;
  EXPECT_NE(log.find("GET /AssetBundles/lua.assetbundle"), std::string::npos) << log;
  EXPECT_EQ(nginx.Stop(), 0);
}

// The access-log line of the one request for `path`; "" when there is none or more than one.
std::string LogLineOf(const std::string& log, const std::string& path) {
  const std::string request = "\"GET " + path + " ";
  std::string found;
  for (std::size_t at = log.find(request); at != std::string::npos; at = log.find(request, at + 1)) {
    if (!found.empty()) return "";
    const std::size_t begin = log.rfind('\n', at) + 1;
    found = log.substr(begin, log.find('\n', at) - begin);
  }
  return found;
}

TEST(Nginx, PartialDownloadsAreContinuedWhileTheirContentStandsAndStartedOverOtherwise) {
  SKIP_WITHOUT_NGINX();
  TempDir dir;
  e2e::PackDemoVersions(dir.path());
  Nginx nginx(dir / "nginx", "    root " + (dir / "server").string() + ";\n");
  WriteUpdateReply(dir / "server", nginx.base);
  ASSERT_TRUE(nginx.up) << nginx.failure();
  e2e::Serve platform(dir / "streaming");
  ASSERT_FALSE(platform.platformUrl.empty()) << platform.child.output();

  // Two partial downloads as a cut leaves them: the script bundle's first half with the validator its
  // answer gave (the file's modification time), and another bundle with one the server no longer has.
  const auto persistent = dir / "persistent";
  const fs::path tmp = persistent / "AssetBundles/.update/tmp";
  fs::create_directories(tmp);
  const auto partial = [&](const std::string& name, const std::string& bytes, const std::string& validator) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(name.data());
    const fs::path file = tmp / engine::Hash128::Compute(std::span<const std::uint8_t>(p, name.size())).ToString();
    WriteFile(file, bytes);
    WriteFile(file.string() + ".validator", validator);
  };
  const fs::path lua = dir / "server/AssetBundles/lua.assetbundle";
  const std::string luaBytes = testing_support::ReadFile(lua);
  struct stat st {};
  ASSERT_EQ(::stat(lua.c_str(), &st), 0);
  char date[64];
  std::tm tm{};
  ::gmtime_r(&st.st_mtim.tv_sec, &tm);
  std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S GMT", &tm);
  const std::size_t half = luaBytes.size() / 2;
  partial("lua.assetbundle", luaBytes.substr(0, half), date);
  const std::string stale = "stale bytes of another version";
  partial("assetsmap_bytes.assetbundle", stale, "Mon, 01 Jan 2001 00:00:00 GMT");

  const auto r =
      e2e::RunClient(dir.path(), persistent, {"--center-url", nginx.base, "--platform-url", platform.platformUrl});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(e2e::PersistentVersion(persistent, dir / "streaming/AssetBundles"), "1.0.1");
  const std::string log = nginx.accessLog();
  const std::string resumed = LogLineOf(log, "/AssetBundles/lua.assetbundle");
  EXPECT_NE(resumed.find("HTTP/1.1\" 206 " + std::to_string(luaBytes.size() - half) + " "), std::string::npos) << log;
  EXPECT_TRUE(resumed.ends_with("range=\"bytes=" + std::to_string(half) + "-\" if-range=\"" + date + "\"")) << log;
  const std::string restarted = LogLineOf(log, "/AssetBundles/assetsmap_bytes.assetbundle");
  EXPECT_NE(restarted.find("HTTP/1.1\" 200 "), std::string::npos) << log;
  EXPECT_NE(restarted.find("range=\"bytes=" + std::to_string(stale.size()) + "-\""), std::string::npos) << log;
  EXPECT_EQ(nginx.Stop(), 0);
}

// Releases as doc/releases.md publishes them: the folder tree as it stands and one location that
// answers the update query with the current release's reply file; rolling back points it at an earlier
// release, which a client already on the newer one does not take.
TEST(Nginx, ClientUpdatesThroughAReleaseFolderAndStaysAfterARollBack) {
  SKIP_WITHOUT_NGINX();
  TempDir dir;
  const auto sources = e2e::DemoSources(dir.path());
  const fs::path releases = dir / "releases";
  auto locations = [&](const std::string& current) {
    return "    root " + releases.string() + ";\n" +
           "    location = /gameapi/app/quessor/api/app_version/checkgame/index.php {\n" +
           "      default_type application/json;\n      alias " + (releases / current / "update_reply.json").string() +
           ";\n    }\n";
  };
  Nginx nginx(dir / "nginx", locations("1.0.1"));
  ASSERT_TRUE(nginx.up) << nginx.failure();
  e2e::Publish(sources[0], "1.0.0", releases, nginx.base);
  fs::create_directories(dir / "streaming");
  fs::copy(releases / "1.0.0", dir / "streaming/AssetBundles", fs::copy_options::recursive);  // the package
  const std::string table = e2e::Publish(sources[1], "1.0.1", releases, nginx.base);

  e2e::Serve platform(dir / "streaming");
  ASSERT_FALSE(platform.platformUrl.empty()) << platform.child.output();
  const auto persistent = dir / "persistent";
  const std::vector<std::string> args{"--center-url", nginx.base, "--platform-url", platform.platformUrl};
  auto r = e2e::RunClient(dir.path(), persistent, args);
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("GameMain: running resources 1.0.1\n"), std::string::npos) << r.output;
  EXPECT_EQ(e2e::PersistentVersion(persistent, dir / "streaming/AssetBundles"), "1.0.1");
  e2e::ExpectFetchedAsReported(e2e::FetchedFrom(nginx.accessLog(), "1.0.1"), releases, "1.0.1", table, "1.0.0");

  nginx.Configure(locations("1.0.0"));
  ASSERT_TRUE(nginx.up) << nginx.failure();
  const std::size_t logged = nginx.accessLog().size();
  r = e2e::RunClient(dir.path(), persistent, args);
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("GameMain: running resources 1.0.1\n"), std::string::npos) << r.output;
  const std::string after = nginx.accessLog().substr(logged);
  EXPECT_NE(after.find("GET /gameapi/"), std::string::npos) << after;
  // The address of the rolled-back folder is in force (the game's own files come from there), but no
  // resource of either release is fetched.
  for (const char* version : {"1.0.0", "1.0.1"})
    EXPECT_TRUE(e2e::FetchedFrom(after, version).empty()) << "fetched after the roll-back:\n" << after;
  EXPECT_EQ(nginx.Stop(), 0);
}

}  // namespace

/*
 * Runs nginx as a child process on a loopback port, with its configuration, logs and temporary
 * files in one work folder. Start picks a port, writes the configuration for it, launches the
 * process and polls until a connection succeeds, beginning again with another port if the address
 * was taken. Stop ends the process but keeps its object, so its output can still be read. Requests
 * parses the access log in the folder that Start recorded, so it needs an earlier Start.
 */
#include "tests/e2e/NginxServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <thread>

#include "tests/common/TempDir.h"

namespace e2e {

namespace fs = std::filesystem;

namespace {

// A port that was free a moment ago (nginx may still lose it to another program: Start retries).
int PickFreePort() {
  // Binding to port 0 makes the kernel choose a free port, and getsockname reads back which one.
  // The result is 0 if any step fails.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return 0;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  ::close(fd);
  return port;
}

// Connects and closes without sending a byte, so a probe shows that something listens on the port
// but leaves no line in the access log.
bool Accepts(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

std::string NginxServer::Binary() {
  std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  // The sbin folders are often absent from an ordinary user's PATH, so they are searched last.
  // With PATH unset the string starts with a colon, and the empty entry this yields is skipped
  // below.
  path += ":/usr/sbin:/usr/local/sbin";
  std::istringstream dirs(path);
  for (std::string dir; std::getline(dirs, dir, ':');) {
    if (dir.empty()) continue;
    const fs::path candidate = fs::path(dir) / "nginx";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return "";
}

std::string NginxServer::Config(const fs::path& root, int port, const fs::path& work,
                                const std::vector<std::string>& jsonPaths) {
  const std::string w = work.string();
  std::ostringstream c;
  // One foreground process of the test's user: no master, no privilege change, no daemon.
  c << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
    << "pid " << w << "/nginx.pid;\nerror_log " << w << "/error.log warn;\n"
    << "events { worker_connections 64; }\n"
    << "http {\n"
    << "  access_log " << w << "/access.log;\n";
  // nginx's built-in temporary paths may not be writable for the test's user, so each one is moved
  // under the work folder. nginx creates only the last folder of such a path, so tmp itself must
  // exist before it starts.
  for (const char* temp : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
    c << "  " << temp << "_temp_path " << w << "/tmp/" << temp << ";\n";
  c << "  default_type application/octet-stream;\n"
    << "  server {\n"
    << "    listen 127.0.0.1:" << port << ";\n"
    << "    root " << root.string() << ";\n";
  // "location =" matches this exact path only. The empty types block removes the mapping by
  // extension, so default_type decides the content type.
  for (const std::string& path : jsonPaths)
    c << "    location = " << path << " { types { } default_type application/json; }\n";
  c << "  }\n}\n";
  return c.str();
}

bool NginxServer::Start(const fs::path& root, const fs::path& work, const std::vector<std::string>& jsonPaths,
                        std::string* error) {
  const std::string nginx = Binary();
  if (nginx.empty()) {
    *error = "nginx is not installed";
    return false;
  }
  work_ = work;
  fs::create_directories(work / "tmp");
  // Each attempt takes a new port and rewrites the configuration, because the port can be lost
  // between PickFreePort and nginx's own bind.
  for (int attempt = 0; attempt < 5; ++attempt) {
    port_ = PickFreePort();
    const fs::path conf = work / "nginx.conf";
    testing_support::WriteFile(conf, Config(fs::absolute(root), port_, fs::absolute(work), jsonPaths));
    process_ = std::make_unique<ChildProcess>();
    // The -e option sets the error log before the configuration is read, so early failures also
    // land in the file that is read back below.
    if (!process_->Start({nginx, "-e", (work / "error.log").string(), "-p", work.string(), "-c", conf.string()},
                         work / "nginx.out")) {
      *error = "cannot start " + nginx;
      return false;
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Polling ends when nginx accepts, when it exits or after 10 seconds; the next line sorts out
    // which of these happened.
    while (process_->running() && !Accepts(port_) && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (process_->running() && Accepts(port_)) return true;
    // Ends an nginx that runs but never accepted, so that it does not outlive this attempt. Its
    // output is collected afterwards.
    Stop();
    *error = "nginx did not start: " + process_->Output() + testing_support::ReadFile(work / "error.log");
    // Only a port clash is worth another attempt; any other failure, such as a rejected
    // configuration, would repeat and is reported at once.
    if (error->find("Address already in use") == std::string::npos) return false;
  }
  return false;
}

void NginxServer::Stop() {
  // Makes repeated calls harmless, including the destructor's after an explicit Stop or without
  // any Start.
  if (!process_ || !process_->running()) return;
  process_->Signal(SIGQUIT);  // graceful: finishes the requests in flight
  if (!process_->Wait(std::chrono::seconds(5))) {
    process_->Signal(SIGKILL);
    process_->Wait(std::chrono::seconds(5));
  }
}

std::vector<std::string> NginxServer::Requests() const {
  // Default log format: addr - user [time] "GET /path HTTP/1.1" status bytes "referer" "agent"
  std::vector<std::string> lines;
  std::istringstream log(testing_support::ReadFile(work_ / "access.log"));
  for (std::string line; std::getline(log, line);) {
    const std::size_t open = line.find('"');
    // A missing opening quote carries npos over to close, so the single test below skips lines
    // lacking either quote.
    const std::size_t close = open == std::string::npos ? open : line.find('"', open + 1);
    if (close == std::string::npos) continue;
    std::string request = line.substr(open + 1, close - open - 1);
    // For example, "GET /a HTTP/1.1" is cut at its last space to "GET /a"; with the status read
    // after the closing quote, the entry becomes "GET /a 200".
    request = request.substr(0, request.rfind(' '));  // drop the protocol
    std::istringstream rest(line.substr(close + 1));
    std::string status;
    rest >> status;
    lines.push_back(request + " " + status);
  }
  return lines;
}

}  // namespace e2e

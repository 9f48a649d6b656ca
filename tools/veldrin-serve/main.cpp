// veldrin-serve: serves a resource folder over HTTP on 127.0.0.1 for development and tests.
#include <CLI/CLI.hpp>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <map>
#include <thread>

#include "framework/Update/BuildUtils.h"
#include "tools/veldrin-serve/DevServer.h"
#include "tools/veldrin-serve/GameServer.h"
#include "tools/veldrin-serve/PlatformOptions.h"
#include "tools/veldrin-serve/ReleaseQuery.h"
#include "tools/veldrin-serve/UpdateQuery.h"

namespace {

// Written by the signal handlers and polled by Main's last loop; volatile sig_atomic_t is a type a
// handler may write.
volatile std::sig_atomic_t g_stop = 0;

// Accepts text only when all of it is used: "404" passes, while "404x" stops after 3 of 4
// characters and is refused.
bool ParseLong(const std::string& text, long& value) {
  std::size_t used = 0;
  try {
    value = std::stol(text, &used);
  } catch (const std::exception&) {
    // stol throws on text without a number, an empty one included, and on a number too large for
    // long; value then stays as it was.
    return false;
  }
  return used == text.size();
}

// "NAME:NUMBER" (NAME may hold colons itself; the last one separates).
bool SplitSpec(const std::string& spec, std::string& name, long& value) {
  // An empty NAME is let through: ":100" gives "" and 100, which --cut needs for its every-file
  // form. name is already overwritten when the number turns out bad.
  auto colon = spec.rfind(':');
  if (colon == std::string::npos) return false;
  name = spec.substr(0, colon);
  return ParseLong(spec.substr(colon + 1), value);
}

}  // namespace

// Returns 0 after a signal, 1 when a port cannot be bound and 2 for arguments refused after
// parsing; CLI11 picks the code for what it refuses itself. Faults and routes are set on the file
// server before it starts.
static int Main(int argc, char** argv) {
  CLI::App app{
      "veldrin-serve: serves the files of a folder over HTTP on 127.0.0.1 (GET, keep-alive), one log line\n"
      "per request on stderr (\"GET /path STATUS BYTES\"). With --port 0 a free port is chosen; the first\n"
      "line on stdout is \"veldrin-serve: serving ROOT on http://127.0.0.1:PORT/\". Faults for tests:\n"
      "--fail-nth N:STATUS answers the Nth request (counted from 1) with STATUS; --fail-file PATH:STATUS\n"
      "answers every request for PATH (relative to the root) with STATUS; --delay-ms waits before each\n"
      "response; --kib-per-second N sends every body at N KiB/s (a slow link); --cut PATH:BYTES (PATH may be empty: "
      "every file) sends only the first BYTES bytes of the\n"
      "body and closes the connection; --hostile PATH:MODE (PATH may be empty: every file) makes the\n"
      "answers misbehave: endless, silent, drip, longer, shorter, redirect-loop, redirect-file,\n"
      "huge-headers, lying-zip. Runs until interrupted.\n\n"
      "Update query: GET /gameapi/app/quessor/api/app_version/checkgame/index.php?... answers the JSON\n"
      "reply of the client's update check: app_version and res_version (default: the served folder's\n"
      "RES-PATH/app_version.bytes and res_version.bytes), res (this server's address + RES-PATH), is_open\n"
      "(0 with --closed), close_title, close_content; with --update-reply FILE the reply is FILE as it\n"
      "stands. With --releases RELEASES (instead of --root: a folder of veldrin-pack --release versions)\n"
      "every release's folder is served and the query is answered with the newest release's\n"
      "update_reply.json as it stands (or --current VERSION's), looked up at every query; 503 while\n"
      "there is none (doc/releases.md). With --game-port a TCP game server answers every framed one_cmd\n"
      "with a framed ntf_battle_frame_data (doc/game-server.md); RES-PATH/server_list.json (with\n"
      "--releases VERSION/server_list.json of every release) then names it:\n"
      "{\"host\": \"127.0.0.1\", \"port\": PORT}. Every listener binds 127.0.0.1, or the IPv4 address of\n"
      "--host (an address of a network namespace of one's own, for field tests)."};
  std::string root;
  std::string host = "127.0.0.1";
  int port = 0;
  std::vector<std::string> failNth, failFile, cut, hostile;
  int delayMs = 0;
  double kibPerSecond = 0;
  bool quiet = false;
  std::string releases, current;
  auto* rootOption = app.add_option("--root", root, "folder to serve")->check(CLI::ExistingDirectory);
  auto* releasesOption = app.add_option("--releases", releases, "folder of releases to serve (instead of --root)")
                             ->check(CLI::ExistingDirectory)
                             ->excludes(rootOption);
  app.add_option("--current", current, "release whose reply the update query answers (default: the newest)")
      ->needs(releasesOption);
  app.add_option("--host", host, "IPv4 address every listener binds (default 127.0.0.1)")->check(CLI::ValidIPV4);
  app.add_option("--port", port, "port on 127.0.0.1 (0: any free port)")->check(CLI::Range(0, 65535));
  app.add_option("--fail-nth", failNth, "N:STATUS, fail the Nth request");
  app.add_option("--fail-file", failFile, "PATH:STATUS, fail every request for PATH");
  app.add_option("--delay-ms", delayMs, "delay before each response, in milliseconds");
  app.add_option("--kib-per-second", kibPerSecond, "send every body at most this many KiB per second (a slow link)")
      ->check(CLI::NonNegativeNumber);
  app.add_option("--cut", cut, "PATH:BYTES, cut the body of PATH short");
  app.add_option("--hostile", hostile, "PATH:MODE, make the answers for PATH misbehave");
  app.add_flag("--quiet", quiet, "no request log");
  veldrin::serve::UpdateReplyOptions reply;
  // -1 means no game server. The range check covers only values given on the command line, so the
  // default stays distinct from 0, which asks for any free port.
  int gamePort = -1;
  app.add_option("--update-reply", reply.replyFile, "JSON file answered to the update query as it stands")
      ->check(CLI::ExistingFile);
  app.add_option("--app-version", reply.appVersion, "app_version of the update reply");
  app.add_option("--res-version", reply.resVersion, "res_version of the update reply");
  app.add_option("--res-path", reply.resPath, "folder of the resources under the root, ends with /")
      ->capture_default_str();
  // The flag has the opposite sense of reply.open, so a callback clears the field. The captured
  // reference holds because parsing happens in this same function.
  app.add_flag(
      "--closed", [&reply](std::int64_t) { reply.open = false; }, "the update reply says the service is closed");
  app.add_option("--close-title", reply.closeTitle, "close_title of the update reply");
  app.add_option("--close-content", reply.closeContent, "close_content of the update reply");
  app.add_option("--game-port", gamePort, "run the TCP game server on this port (0: any free port)")
      ->check(CLI::Range(0, 65535));
  veldrin::serve::PlatformServices::Config platformConfig;
  int platformPort = -1;
  veldrin::serve::AddPlatformOptions(app, platformConfig, platformPort);
  // These options shape a reply built from a served folder, while --releases sends a stored one.
  // The loop must follow their definitions, since excludes looks each name up and throws when it
  // is not there yet.
  for (const char* name : {"--update-reply", "--app-version", "--res-version", "--res-path", "--closed",
                           "--close-title", "--close-content"})
    releasesOption->excludes(name);
  CLI11_PARSE(app, argc, argv);
  if (root.empty() && releases.empty()) return std::cerr << "veldrin-serve: --root or --releases is required\n", 2;
  // Caught at start-up; otherwise ReleaseReply would answer each query with 503 for such a name.
  if (!current.empty() && !BuildUtils::IsPlainVersion(current))
    return std::cerr << "veldrin-serve: --current " << current << " is no plain version\n", 2;
  // The file server then has the releases folder as its root, so a release's files are reached
  // under VERSION/.
  if (!releases.empty()) root = releases;

  veldrin::serve::DevServer server({root, host, port});
  std::string name;
  long value = 0;
  for (const auto& s : failNth) {
    long n = 0;
    // "3:404" splits into the name "3" and the value 404, so the name needs a parse of its own.
    if (!SplitSpec(s, name, value) || !ParseLong(name, n) || n < 1)
      return std::cerr << "bad --fail-nth " << s << "\n", 2;
    server.FailNthRequest(static_cast<int>(n), static_cast<int>(value));
  }
  for (const auto& s : failFile) {
    if (!SplitSpec(s, name, value)) return std::cerr << "bad --fail-file " << s << "\n", 2;
    server.FailFile(name, static_cast<int>(value));
  }
  for (const auto& s : cut) {
    // A negative count would turn into a huge one in the cast to size_t below.
    if (!SplitSpec(s, name, value) || value < 0) return std::cerr << "bad --cut " << s << "\n", 2;
    server.CutBodyShort(name, static_cast<std::size_t>(value));
  }
  using Mode = veldrin::serve::HttpFaults::Mode;
  const std::map<std::string, Mode> modes = {{"endless", Mode::EndlessBody},
                                             {"silent", Mode::SilentAfterHeaders},
                                             {"drip", Mode::Drip},
                                             {"longer", Mode::LongerThanLength},
                                             {"shorter", Mode::ShorterThanLength},
                                             {"redirect-loop", Mode::RedirectLoop},
                                             {"redirect-file", Mode::RedirectToFile},
                                             {"huge-headers", Mode::HugeHeaders},
                                             {"lying-zip", Mode::LyingZip}};
  for (const auto& s : hostile) {
    const auto colon = s.rfind(':');
    // The mode is the text after the last colon: ":drip" gives an empty path and Drip. Without a
    // colon the result is end(), the same as for an unknown mode.
    const auto mode = colon == std::string::npos ? modes.end() : modes.find(s.substr(colon + 1));
    if (mode == modes.end()) return std::cerr << "bad --hostile " << s << "\n", 2;
    server.Hostile(s.substr(0, colon), mode->second);
  }
  server.SetDelayMs(delayMs);
  // Fractions of a KiB count: 0.5 becomes 512 bytes per second.
  server.faults().set_bytesPerSecond(static_cast<std::size_t>(kibPerSecond * 1024));
  if (!quiet) server.onLog = [](const std::string& line) { std::cerr << line << std::endl; };
  veldrin::serve::GameServer game;
  if (!quiet) game.onLog = [](const std::string& line) { std::cerr << line << std::endl; };
  if (gamePort >= 0) {
    // The game server starts before the file server because the list must carry its real port,
    // which with --game-port 0 is known only after the bind.
    if (!game.Start(gamePort, host)) {
      std::cerr << "veldrin-serve: cannot bind the game server to " << host << ":" << gamePort << "\n";
      return 1;
    }
    const std::string list = "{\"host\": \"" + host + "\", \"port\": " + std::to_string(game.port()) + "}";
    auto answer = [list](const auto&) { return veldrin::serve::DevServer::Reply{200, list, "application/json"}; };
    if (releases.empty()) {
      // Plain concatenation, hence the rule that --res-path ends with "/": "AssetBundles/" gives
      // "AssetBundles/server_list.json".
      server.Route(reply.resPath + "server_list.json", answer);
    } else {
      server.RouteWhere(
          [](const std::string& path) {
            // Splitting at the first slash means only VERSION/server_list.json matches; for
            // VERSION/AssetBundles/server_list.json the rest is "AssetBundles/server_list.json"
            // and the answer is false.
            const auto slash = path.find('/');
            return slash != std::string::npos && path.substr(slash + 1) == "server_list.json" &&
                   BuildUtils::IsPlainVersion(path.substr(0, slash));
          },
          answer);
    }
  }
  // Either way the query route has to be in place before Start.
  if (releases.empty()) {
    veldrin::serve::AddUpdateQuery(server, reply, root);
  } else {
    veldrin::serve::AddReleaseQuery(server, releases, current);
  }
  if (!server.Start()) {
    std::cerr << "veldrin-serve: cannot bind " << host << ":" << port << "\n";
    return 1;
  }
  // Callers can read the chosen port from this line. It must stay ahead of the other two to be the
  // first on stdout, and endl flushes it at once even into a pipe.
  std::cout << "veldrin-serve: serving " << root << " on " << server.baseUrl() << std::endl;
  if (gamePort >= 0) std::cout << "veldrin-serve: game server on " << host << ":" << game.port() << std::endl;
  veldrin::serve::PlatformServices platform(platformConfig);
  if (!quiet) platform.onLog = [](const std::string& line) { std::cerr << line << std::endl; };
  if (platformPort >= 0) {
    if (!platform.Start(host, platformPort)) {
      std::cerr << "veldrin-serve: cannot bind " << host << ":" << platformPort << "\n";
      return 1;
    }
    std::cout << "veldrin-serve: platform services on " << platform.baseUrl() << std::endl;
  }
  // A lambda without captures converts to the plain function pointer signal takes. It only sets
  // the flag; the stopping is left to the main thread, which looks every 100 ms.
  std::signal(SIGINT, [](int) { g_stop = 1; });
  std::signal(SIGTERM, [](int) { g_stop = 1; });
  while (!g_stop) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // Stop is called on the platform and game servers even when their ports were not given, so it
  // has to accept a server that never started.
  platform.Stop();
  server.Stop();
  game.Stop();
  return 0;
}

// What no step above turns into a message of its own ends the tool with status 1 and its text, never
// with std::terminate.
int main(int argc, char** argv) {
  // CLI11_PARSE handles parse errors inside Main, so help and bad options do not reach these
  // handlers.
  try {
    return Main(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "veldrin-serve: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "veldrin-serve: an unexpected error\n");
  }
  return 1;
}

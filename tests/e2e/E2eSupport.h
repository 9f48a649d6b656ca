// End-to-end helpers: the demo's two resource versions packed, the built tools run as child processes
// (veldrin-serve, veldrin run, nginx), and a check of what a persistent folder holds.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace e2e {

// A built tool: $VELDRIN_BINARY_DIR/tools/NAME/NAME.
std::string Tool(const std::string& name);

// Packs demo/ as 1.0.0 into DIR/streaming/AssetBundles (the client's package) and demo/ with
// demo/update-1.0.1/ laid over it as 1.0.1 into DIR/server/AssetBundles.
void PackDemoVersions(const std::filesystem::path& dir);

// The demo's sources of three resource versions below DIR: demo/ itself (1.0.0), DIR/source-1.0.1
// (demo/ with demo/update-1.0.1/ laid over it) and DIR/source-1.0.2 (1.0.1 with its version script
// naming 1.0.2: one changed script). Answers the three folders in that order.
std::vector<std::filesystem::path> DemoSources(const std::filesystem::path& dir);

// Publishes SOURCE as VERSION into RELEASES, served at BASE (veldrin-pack --release); throws on failure.
// Answers the release's table.
std::string Publish(const std::filesystem::path& source, const std::string& version,
                    const std::filesystem::path& releases, const std::string& base);

// What a request log says was fetched from "/" + FOLDER + "/" (the game server list aside): the path
// below it of every answer 200 with its body bytes, in request order. Reads veldrin-serve's lines
// ("GET /path 200 BYTES") and nginx's combined format.
std::vector<std::pair<std::string, std::uint64_t>> FetchedFrom(const std::string& log, const std::string& folder);

// Expects that `fetched` (from the folder of the release at RELEASES/VERSION) is what the release's
// release.json and table (`table`) say a player on FROM downloads: the changed and added bundles, their
// bytes, and everything fetched in all.
void ExpectFetchedAsReported(const std::vector<std::pair<std::string, std::uint64_t>>& fetched,
                             const std::filesystem::path& releases, const std::string& version,
                             const std::string& table, const std::string& from);

// A child process with stdout and stderr on one pipe, read as it goes. Killed (SIGKILL) on destruction
// if it still runs.
class Child {
 public:
  explicit Child(const std::vector<std::string>& argv);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool started() const { return pid_ > 0; }
  // Reads until `text` appears in the output (true) or the process ends or the time passes (false).
  bool WaitFor(const std::string& text, std::chrono::milliseconds timeout);
  void Signal(int signal);
  // Reads what the process writes until it has been silent for `quiet`.
  void ReadUntilQuiet(std::chrono::milliseconds quiet);
  // Waits for the end (reading all output); the exit status, 128 + N for a signal N, -1 on time-out.
  int Wait(std::chrono::milliseconds timeout);
  const std::string& output() const { return output_; }

 private:
  bool ReadSome(int timeoutMs);
  pid_t pid_ = -1;
  int out_ = -1;
  int status_ = -1;
  bool ended_ = false;
  std::string output_;
};

// How Serve serves its folder: as --root or as --releases; with `log` the request log ("GET /path
// STATUS BYTES" per request) stays in the child's output.
struct ServeMode {
  bool releases = false;
  bool log = false;
};

// veldrin-serve on ROOT with extra arguments, with its platform services approving every login;
// baseUrl and platformUrl are "http://127.0.0.1:PORT/" once it serves. client() gives the client the
// two addresses.
struct Serve {
  Serve(const std::filesystem::path& root, std::vector<std::string> extra = {}, ServeMode mode = {});
  std::vector<std::string> client(std::vector<std::string> extra = {}) const;
  Child child;
  std::string baseUrl;
  std::string platformUrl;
};

struct RunResult {
  int status = -1;
  std::string output;
};
// `veldrin run` on the packaged DIR/streaming with persistent folder PERSISTENT, non-interactive,
// uncapped, plus extra arguments.
std::vector<std::string> ClientArgs(const std::filesystem::path& dir, const std::filesystem::path& persistent,
                                    const std::vector<std::string>& extra);
RunResult RunClient(const std::filesystem::path& dir, const std::filesystem::path& persistent,
                    const std::vector<std::string>& extra, std::chrono::seconds timeout = std::chrono::seconds(120));

// What the persistent folder PERSISTENT (the client's persistent data path) holds, after completing a
// switch-over a kill interrupted, as the next launch does: "" when nothing downloaded is in force (no
// cached manifest, no bundle file, no resource version beyond 1.0.0), else the resource version of a
// consistent downloaded version: every bundle the cached manifest names hashes to its entry, read from
// the persistent root or else from PACKAGED, and the resource version file is written. Anything else
// is answered as "inconsistent: " + why.
// `interrupted`, when given, tells whether a switch-over had to be completed.
std::string PersistentVersion(const std::filesystem::path& persistent, const std::filesystem::path& packaged,
                              bool* interrupted = nullptr);

}  // namespace e2e

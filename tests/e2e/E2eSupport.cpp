/*
 * Runs the built tools against packed demo resources and judges them from outside: by the output
 * they print, the requests a server logs and the files a client leaves. Child is the base, a
 * forked process whose output is gathered only while one of its reading methods runs. Serve wraps
 * a Child and takes its addresses from that output; RunClient wraps one until it ends or times
 * out. Publish and FetchedFrom supply the table and transfers that ExpectFetchedAsReported
 * compares. PersistentVersion examines a folder on disk and may change it, since it completes an
 * interrupted switch-over.
 */
#include "tests/e2e/E2eSupport.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cstdlib>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>

#include "engine/assets/AssetBundle.h"
#include "engine/core/Application.h"
#include "framework/AssetBundles/Manifest.h"
#include "framework/Update/UpdateStaging.h"
#include "tests/common/TempDir.h"
#include "tools/veldrin-pack/Packer.h"
#include "tools/veldrin-pack/Release.h"

namespace e2e {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string Tool(const std::string& name) { return (testing_support::BinaryDir() / "tools" / name / name).string(); }

void PackDemoVersions(const fs::path& dir) {
  const fs::path demo = testing_support::SourceDir() / "demo";
  veldrin::pack::PackOptions o;
  o.source = demo.string();
  o.out = (dir / "streaming/AssetBundles").string();
  auto packed = veldrin::pack::Pack(o);
  if (!packed.ok) throw std::runtime_error("pack 1.0.0: " + packed.error);
  const fs::path source = dir / "source-1.0.1";
  fs::copy(demo, source, fs::copy_options::recursive);
  // The update holds files that the full copy already has, so overwrite_existing is required. The
  // copy above lacks it and throws when source-1.0.1 is already filled; DemoSources builds the
  // same folder, so the two cannot share one dir.
  fs::copy(demo / "update-1.0.1", source, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  o.source = source.string();
  o.out = (dir / "server/AssetBundles").string();
  o.resVersion = "1.0.1";
  packed = veldrin::pack::Pack(o);
  if (!packed.ok) throw std::runtime_error("pack 1.0.1: " + packed.error);
}

std::vector<fs::path> DemoSources(const fs::path& dir) {
  const fs::path demo = testing_support::SourceDir() / "demo";
  const fs::path one = dir / "source-1.0.1", two = dir / "source-1.0.2";
  fs::copy(demo, one, fs::copy_options::recursive);
  fs::copy(demo / "update-1.0.1", one, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  // Copied after the overlay, so the second source differs from the first only in the script
  // written next.
  fs::copy(one, two, fs::copy_options::recursive);
  testing_support::WriteFile(two / "Lua/Version.lua",
                             "return {resources = \"1.0.2\", configs = {\"Events/winter.txt\"}}\n");
  return {demo, one, two};
}

std::string Publish(const fs::path& source, const std::string& version, const fs::path& releases,
                    const std::string& base) {
  veldrin::pack::PackOptions p;
  p.source = source.string();
  p.resVersion = version;
  veldrin::pack::ReleaseOptions o;
  o.releases = releases.string();
  o.baseUrl = base;
  const auto r = veldrin::pack::Release(p, o);
  if (!r.ok) throw std::runtime_error("release " + version + ": " + r.error);
  return veldrin::pack::ReleaseTable(r);
}

// In the pattern, group 1 is the path up to a space, '?' or quote, which drops a query; groups 2
// and 3 are the status and body bytes, with nginx's protocol text optional before them. For folder
// "1.0.1" both sample lines below give {"lua.assetbundle", 7166}.
std::vector<std::pair<std::string, std::uint64_t>> FetchedFrom(const std::string& log, const std::string& folder) {
  std::vector<std::pair<std::string, std::uint64_t>> fetched;
  // veldrin-serve: GET /1.0.1/lua.assetbundle 200 7166
  // nginx:         "GET /1.0.1/lua.assetbundle HTTP/1.1" 200 7166 "-" "curl/7.88.1"
  static const std::regex line(R"(GET /([^ ?"]*)[^ "]*(?: HTTP/[0-9.]+")? ([0-9]{3}) ([0-9]+))");
  // The slash keeps folder 1.0.1 from also matching paths under 1.0.10.
  const std::string prefix = folder + "/";
  for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it) {
    const std::string path = (*it)[1];
    if ((*it)[2] != "200" || !path.starts_with(prefix) || path.ends_with("/server_list.json")) continue;
    fetched.emplace_back(path.substr(prefix.size()), std::stoull((*it)[3]));
  }
  return fetched;
}

// Compares the transfers with release.json first, then with the printed table. A failed ASSERT
// returns from this function only, so the caller carries on after it.
void ExpectFetchedAsReported(const std::vector<std::pair<std::string, std::uint64_t>>& fetched,
                             const fs::path& releases, const std::string& version, const std::string& table,
                             const std::string& from) {
  rapidjson::Document doc;
  doc.Parse(testing_support::ReadFile(releases / version / "release.json").c_str());
  ASSERT_TRUE(doc.IsObject()) << version;
  const rapidjson::Value* update = nullptr;
  for (const auto& u : doc["updates"].GetArray()) {
    if (u["from"].GetString() == from) update = &u;
  }
  ASSERT_NE(update, nullptr) << "release.json of " << version << " reports no update from " << from;
  std::set<std::string> reported;
  for (const char* key : {"changed", "added"}) {
    for (const auto& name : (*update)[key].GetArray()) reported.insert(name.GetString());
  }
  std::set<std::string> bundles;
  std::uint64_t bundleBytes = 0, total = 0;
  for (const auto& [name, bytes] : fetched) {
    total += bytes;
    // These two files count towards the total but not as bundles: a 7166-byte bundle fetched with
    // a 500-byte AssetBundles gives bundleBytes 7166 and total 7666.
    if (name == "AssetBundles" || name == "assetbundls_size.bytes") continue;
    EXPECT_TRUE(bundles.insert(name).second) << name << " fetched twice";
    bundleBytes += bytes;
  }
  EXPECT_EQ(bundles, reported) << from << " -> " << version;
  const auto& download = (*update)["download"];
  EXPECT_EQ(download["bundles"].GetUint64(), bundles.size());
  EXPECT_EQ(download["bytes"].GetUint64(), bundleBytes) << from << " -> " << version;
  EXPECT_EQ(download["total_bytes"].GetUint64(), total) << from << " -> " << version;
  // The table's row: from, changed, added, removed, fetched, bytes, kilobytes, total, prompt.
  std::istringstream lines(table);
  std::vector<std::string> row;
  for (std::string text; std::getline(lines, text);) {
    std::istringstream words(text);
    std::vector<std::string> w{std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
    // Only a line whose first word is exactly the old version counts as its row; if several do,
    // the last wins.
    if (!w.empty() && w[0] == from) row = w;
  }
  ASSERT_EQ(row.size(), 9u) << table;
  EXPECT_EQ(row[4], std::to_string(bundles.size())) << table;
  EXPECT_EQ(row[5], std::to_string(bundleBytes)) << table;
  EXPECT_EQ(row[7], std::to_string(total)) << table;
}

// A failed pipe leaves pid_ at -1, so started() is false. Both pipe ends close on exec but the
// dup2 copies do not, so the program keeps the pipe only as its stdout and stderr, and programs
// started later do not inherit an end that would hold back end-of-file.
Child::Child(const std::vector<std::string>& argv) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return;
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(fds[1], STDOUT_FILENO);
    ::dup2(fds[1], STDERR_FILENO);
    const int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, STDIN_FILENO);
    // execv wants a null-terminated array of mutable pointers; these borrow argv's strings. It
    // returns only on failure, and _exit then ends the child with 127 without running the test
    // process's exit handlers or flushing its copied buffers.
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  // With the parent's write end closed, a read can report end-of-file once the child side has
  // closed its copies.
  out_ = fds[0];
}

Child::~Child() {
  // A child already reaped by Wait is left alone. Otherwise Wait follows the kill to collect the
  // process, so that it does not stay behind as a zombie.
  if (pid_ > 0 && !ended_) {
    ::kill(pid_, SIGKILL);
    Wait(std::chrono::seconds(10));
  }
  if (out_ >= 0) ::close(out_);
}

// Appends at most one chunk of 4096 bytes. False means that nothing came in time, the pipe reached
// its end or a call failed; callers do not learn which. A timeout of 0 only takes what is already
// waiting.
bool Child::ReadSome(int timeoutMs) {
  pollfd p{out_, POLLIN, 0};
  if (::poll(&p, 1, timeoutMs) <= 0) return false;
  char buf[4096];
  const ssize_t n = ::read(out_, buf, sizeof buf);
  if (n <= 0) return false;
  output_.append(buf, static_cast<std::size_t>(n));
  return true;
}

bool Child::WaitFor(const std::string& text, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  // The whole output so far is searched, so text split over two reads is found, and text printed
  // before this call matches at once.
  while (output_.find(text) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0 || !ReadSome(static_cast<int>(left))) return output_.find(text) != std::string::npos;
  }
  return true;
}

// The silence is timed anew after each chunk: with quiet at 200 ms, output arriving every 150 ms
// keeps this reading.
void Child::ReadUntilQuiet(std::chrono::milliseconds quiet) {
  while (ReadSome(static_cast<int>(quiet.count()))) {
  }
}

void Child::Signal(int signal) {
  // Once the child is reaped, its pid may belong to another process, so nothing is sent after
  // that.
  if (pid_ > 0 && !ended_) ::kill(pid_, signal);
}

// A time-out answers -1 and leaves the child running, so Wait may be called again. After the end,
// the stored status is returned, because a process can be reaped only once.
int Child::Wait(std::chrono::milliseconds timeout) {
  if (ended_) return status_;
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    // Emptying the pipe on each round matters: a child blocked on a full pipe would never exit.
    while (ReadSome(0)) {
    }
    int raw = 0;
    if (::waitpid(pid_, &raw, WNOHANG) == pid_) {
      // Takes what the child wrote between the last read and its exit.
      while (ReadSome(0)) {
      }
      ended_ = true;
      // A child ended by SIGKILL (9) gives 137; one that called exit(3) gives 3.
      status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
      return status_;
    }
    if (Clock::now() > deadline) return -1;
    ReadSome(10);
  }
}

// The argument list depends on mode, so a lambda builds it before child starts in the initializer
// list. Both ports are passed as 0, and the addresses really in use are read from the output
// below.
Serve::Serve(const fs::path& root, std::vector<std::string> extra, ServeMode mode)
    : child([&] {
        std::vector<std::string> argv{Tool("veldrin-serve"),
                                      mode.releases ? "--releases" : "--root",
                                      root.string(),
                                      "--port",
                                      "0",
                                      "--platform-port",
                                      "0",
                                      "--auto-approve"};
        if (!mode.log) argv.push_back("--quiet");
        argv.insert(argv.end(), extra.begin(), extra.end());
        return argv;
      }()) {
  // On a time-out or an early end both addresses stay empty, which is how a caller can tell that
  // the server did not come up.
  if (!child.WaitFor("platform services on http", std::chrono::seconds(10)) ||
      !child.WaitFor("/\n", std::chrono::seconds(1)))
    return;
  std::smatch m;
  const std::string out = child.output();
  if (std::regex_search(out, m, std::regex("serving .* on (http://127\\.0\\.0\\.1:[0-9]+/)"))) baseUrl = m[1];
  if (std::regex_search(out, m, std::regex("platform services on (http://127\\.0\\.0\\.1:[0-9]+/)")))
    platformUrl = m[1];
}

std::vector<std::string> Serve::client(std::vector<std::string> extra) const {
  std::vector<std::string> args{"--center-url", baseUrl, "--platform-url", platformUrl};
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

std::vector<std::string> ClientArgs(const fs::path& dir, const fs::path& persistent,
                                    const std::vector<std::string>& extra) {
  std::vector<std::string> argv{Tool("veldrin"),
                                "run",
                                "--streaming-assets",
                                (dir / "streaming").string(),
                                "--persistent",
                                persistent.string(),
                                "--non-interactive",
                                "--rate",
                                "0"};
  argv.insert(argv.end(), extra.begin(), extra.end());
  return argv;
}

// On a time-out status is -1, and child's destructor kills the process on return; the output read
// until then is still handed back.
RunResult RunClient(const fs::path& dir, const fs::path& persistent, const std::vector<std::string>& extra,
                    std::chrono::seconds timeout) {
  Child child(ClientArgs(dir, persistent, extra));
  RunResult r;
  r.status = child.Wait(timeout);
  r.output = child.output();
  return r;
}

// The folder is modified when a switch-over is pending, so pass a copy if a later launch must meet
// it untouched. It also leaves Application's persistent data path set to this folder.
std::string PersistentVersion(const fs::path& persistent, const fs::path& packaged, bool* interrupted) {
  if (interrupted) *interrupted = false;
  const fs::path root = persistent / "AssetBundles";
  std::error_code ec;
  if (!fs::exists(root, ec)) return "";
  // A switch-over a kill interrupted is completed by the next launch before anything reads the
  // folder; complete it the same way, then look.
  engine::Application::set_persistentDataPath(persistent.string());
  // Recorded before the completion below, after which there would be nothing left to report.
  if (interrupted) *interrupted = UpdateStaging::HasInterrupted();
  if (UpdateStaging::HasInterrupted() && !UpdateStaging::CompleteInterrupted())
    return "inconsistent: the interrupted switch-over does not complete";
  // A missing file and an empty one both read as "", and trailing whitespace is cut, so "1.0.1\n"
  // compares equal to "1.0.1".
  auto read = [&](const char* name) {
    std::string text = fs::exists(root / name, ec) ? testing_support::ReadFile(root / name) : "";
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    return text;
  };
  const fs::path manifestFile = root / "AssetBundles";
  if (!fs::exists(manifestFile, ec)) {
    // Only the version files may stand beside the staging area while the package's manifest rules.
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      const std::string rel = fs::relative(entry.path(), root).generic_string();
      // rfind with position 0 is a prefix test, so the staging folder and everything in it are
      // passed over.
      if (rel.rfind(UpdateStaging::FolderName, 0) == 0 || entry.is_directory()) continue;
      // A temporary of a whole-file write a kill interrupted: never read, removed by the next write.
      if (entry.path().filename().string().rfind(".vtmp-", 0) == 0) continue;
      if (rel != "app_version.bytes" && rel != "res_version.bytes" && rel != "notice_version.bytes")
        return "inconsistent: " + rel + " without a cached manifest";
    }
    // A version file naming 1.0.0 is consistent here, as that is the package's own version; 1.0.1
    // would claim an update whose manifest is absent.
    const std::string res = read("res_version.bytes");
    if (!res.empty() && res != "1.0.0") return "inconsistent: resource version " + res + " without a cached manifest";
    return "";
  }
  auto bundle = engine::AssetBundle::LoadFromFile(manifestFile.string());
  AssetBundles::Manifest manifest;
  manifest.LoadFromAssetbundle(bundle);
  // A manifest without entries counts as unreadable; otherwise the loop below would have nothing
  // to check and would accept the folder.
  if (manifest.Length() == 0) return "inconsistent: the cached manifest does not load";
  for (const std::string& name : manifest.GetAllAssetBundleNames()) {
    // A downloaded copy is read first; a bundle the version shares with the package comes from there.
    fs::path file = root / name;
    // The order matters: a stale or damaged downloaded copy must fail the hash check even when the
    // package holds a good one.
    if (!fs::exists(file, ec)) file = packaged / name;
    if (!fs::exists(file, ec)) return "inconsistent: " + name + " missing";
    const std::string bytes = testing_support::ReadFile(file);
    const auto hash =
        engine::Hash128::Compute(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    if (hash != manifest.GetAssetBundleHash(name))
      return "inconsistent: " + file.string() + " does not match the manifest";
  }
  const std::string res = read("res_version.bytes");
  // Reached only when every bundle matched, so the version is reported only for a complete set.
  if (res.empty()) return "inconsistent: a cached manifest without a resource version";
  return res;
}

}  // namespace e2e

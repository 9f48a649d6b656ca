/*
 * Checks that the inspector's JSON agrees with the running framework, and that its HTTP server
 * answers within its bounds. The bundle, socket and error tests call Capture on an InspectorState
 * directly and compare the parsed result with the bundle manager, live TCP clients and the Logger.
 * The server tests start an Inspector on the loopback address, attach a player and send real
 * requests. A request for /state.json is answered while the player's frames run, so the test has
 * to step frames while it waits. Logger and socket data outlive a single test, so those tests
 * reset it or compare with a first reading.
 */
#include "tools/veldrin/Inspector.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <rapidjson/document.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <map>
#include <set>
#include <string>

#include "framework/Networks/HjTcpNetwork.h"
#include "tests/common/TcpTestServer.h"
#include "tests/framework/AssetBundles/ManagerFixture.h"
#include "tests/framework/Networks/NetworkTestSupport.h"

namespace {

using testing_support::ManagerFixture;
using veldrin_tool::Inspector;
using veldrin_tool::InspectorState;

constexpr const char* kView = "ui/prefabs/view.assetbundle";
constexpr const char* kAtlas = "ui/atlas/common.assetbundle";

// Values read from the document point into it, so callers copy what they keep before it goes away.
// A parse error shows only the first 200 characters, as a capture can be long.
rapidjson::Document Parse(const std::string& json) {
  rapidjson::Document d;
  d.Parse(json.c_str(), json.size());
  EXPECT_FALSE(d.HasParseError()) << json.substr(0, 200);
  return d;
}

// One bundle's entry, copied out of the JSON so that it outlives the document. The dependencies
// are a set because their order does not matter.
struct Row {
  int references;
  bool resident;
  std::string loadedBy;
  std::set<std::string> dependencies;
};

// The bundle table of a capture, by name.
std::map<std::string, Row> Bundles(InspectorState& state) {
  const rapidjson::Document d = Parse(state.Capture(0, false));
  std::map<std::string, Row> rows;
  for (const auto& b : d["bundles"].GetArray()) {
    Row r{b["references"].GetInt(), b["resident"].GetBool(), b["loadedBy"].GetString(), {}};
    for (const auto& dep : b["dependencies"].GetArray()) r.dependencies.insert(dep.GetString());
    rows[b["name"].GetString()] = r;
  }
  return rows;
}

using InspectorBundles = ManagerFixture;

// The table holds exactly the manager's cached bundles, with its counts and residency, through loads,
// the automatic unload after caching, and explicit unloads.
TEST_F(InspectorBundles, FollowTheManagerThroughLoadsAndUnloads) {
  InspectorState state;
  // Compares both ways: each row must agree with the manager, and the two sets of names must be
  // equal, so neither side can hold a bundle that the other lacks. The rows are returned for
  // closer checks.
  auto matches = [&](const char* when) {
    const auto rows = Bundles(state);
    std::set<std::string> names;
    for (const auto& [name, row] : rows) {
      names.insert(name);
      EXPECT_EQ(row.references, mgr->GetReferenceCount(name)) << when << ": " << name;
      EXPECT_EQ(row.resident, mgr->IsAssetBundleResident(name)) << when << ": " << name;
    }
    const auto cached = mgr->CachedBundleNames();
    EXPECT_EQ(names, std::set<std::string>(cached.begin(), cached.end())) << when;
    return rows;
  };
  Initialize();
  EXPECT_TRUE(matches("initialized").empty());

  // Marked resident before the load, so the view is still cached after its loader is done and
  // disposed. The second half clears the mark and expects it to go.
  mgr->SetAssetBundleResident(kView, true);
  auto* loader = mgr->LoadAssetBundleAsync(kView);
  {
    // Captured before the load is awaited, while the requests are still open: one loader for the
    // view, but a request for the atlas it depends on as well.
    const rapidjson::Document d = Parse(state.Capture(0, false));
    std::set<std::string> requested;
    for (const auto& r : d["requests"].GetArray()) requested.insert(r["key"].GetString());
    EXPECT_EQ(requested, (std::set<std::string>{kView, kAtlas}));
    ASSERT_EQ(d["bundleLoaders"].Size(), 1u);
    EXPECT_STREQ(d["bundleLoaders"][0]["bundle"].GetString(), kView);
  }
  Await(loader);
  loader->Dispose();
  auto rows = matches("view loaded");
  ASSERT_EQ(rows.count(kView), 1u);
  EXPECT_EQ(rows[kView].loadedBy, "bundle loader");
  EXPECT_EQ(rows[kView].dependencies, std::set<std::string>{kAtlas});
  EXPECT_EQ(rows[kAtlas].loadedBy, std::string("dependency of ") + kView);
  EXPECT_EQ(rows[kAtlas].references, 1);

  // The atlas had one reference, held by the view, so unloading the view empties the whole table.
  EXPECT_TRUE(mgr->UnloadAssetBundle(kView, true, false, true));
  EXPECT_TRUE(matches("view unloaded").empty());

  // Through an asset: the prefab bundle goes again once its assets are cached; the atlas stays.
  mgr->SetAssetBundleResident(kView, false);
  mgr->ClearAssetsCache();
  auto* asset = mgr->LoadAssetAsync("UI/Prefabs/View/UILaunch.prefab");
  Await(asset);
  asset->Dispose();
  rows = matches("asset loaded");
  EXPECT_EQ(rows.count(kView), 0u);
  ASSERT_EQ(rows.count(kAtlas), 1u);
  EXPECT_EQ(rows[kAtlas].loadedBy, std::string("dependency of ") + kView);
  EXPECT_EQ(Parse(state.Capture(0, false))["requests"].Size(), 0u);

  // The atlas is the one bundle left, so one is unloaded.
  EXPECT_EQ(mgr->UnloadAllUnusedResidentAssetBundles(), 1);
  EXPECT_TRUE(matches("all unloaded").empty());
}

// Socket clients by id: a live one shows its address and state; a destroyed one is gone.
TEST(InspectorSockets, ADestroyedClientDisappears) {
  testing_support::TcpTestServer server;
  InspectorState state;
  auto sockets = [&] {
    const rapidjson::Document d = Parse(state.Capture(0, false));
    std::map<std::uint64_t, std::string> seen;
    for (const auto& c : d["sockets"].GetArray())
      seen[c["id"].GetUint64()] = std::string(c["host"].GetString()) + ":" + std::to_string(c["port"].GetInt()) + " " +
                                  c["state"].GetString() + " " + std::to_string(c["send"]["packets"].GetUint64());
    return seen;
  };
  // Clients may exist already, so the counts below are relative to this reading.
  const auto before = sockets();
  auto a = std::make_unique<Networks::HjTcpNetwork>(1024, 4096);
  auto b = std::make_unique<Networks::HjTcpNetwork>(1024, 4096);
  b->SetHostPort("127.0.0.1", server.port());
  b->Connect();
  ASSERT_TRUE(nettest::PumpUntil(*b, [&] { return b->IsConnect(); }));
  auto now = sockets();
  ASSERT_EQ(now.size(), before.size() + 2);
  // The map is sorted by id and ids grow by one with each client, so b, created last, has the
  // highest and a the one before it.
  const std::uint64_t idB = now.rbegin()->first;
  EXPECT_EQ(now[idB], "127.0.0.1:" + std::to_string(server.port()) + " CONNECTED 0");
  EXPECT_EQ(now[idB - 1], ":0 CLOSED 0");

  b.reset();
  now = sockets();
  EXPECT_EQ(now.size(), before.size() + 1);
  EXPECT_EQ(now.count(idB), 0u);
  a.reset();
  EXPECT_EQ(sockets(), before);
}

// The last report lines, oldest first, kept after the queue would have dropped or posted them.
TEST(InspectorErrors, TheNewestReportLinesInOrder) {
  // The Logger's counts are shared by the whole process, so errors logged earlier would otherwise
  // be included.
  Logger::ResetReportState();
  InspectorState state;
  // Three more than are kept: failures 0 to 2 drop out, and entry i of the recent list is failure
  // i + 3.
  const std::size_t logged = Logger::RECENT_ERROR_COUNT + 3;
  for (std::size_t i = 0; i < logged; ++i) Logger::LogError("failure " + std::to_string(i));
  const rapidjson::Document d = Parse(state.Capture(0, false));
  const auto& e = d["errors"];
  EXPECT_EQ(e["logged"].GetUint64(), logged);
  EXPECT_EQ(e["pending"].GetUint64(), logged);
  ASSERT_EQ(e["recent"].Size(), Logger::RECENT_ERROR_COUNT);
  for (rapidjson::SizeType i = 0; i < e["recent"].Size(); ++i) {
    EXPECT_EQ(e["recent"][i]["message"].GetString(), "failure " + std::to_string(i + 3));
    EXPECT_NE(std::string(e["recent"][i]["report"].GetString()).find("failure " + std::to_string(i + 3)),
              std::string::npos);
  }
  Logger::ResetReportState();
}

// The server: the page, copies only while someone asks, and the bounds on what it answers.
class InspectorServer : public testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    // Port 0 lets the system pick a free port, which inspector.port() then reports.
    ASSERT_TRUE(inspector.Start(0, error)) << error;
    inspector.Attach(player);
  }
  void TearDown() override { inspector.Detach(); }
  httplib::Client Client() {
    httplib::Client c("127.0.0.1", inspector.port());
    c.set_read_timeout(5, 0);
    return c;
  }

  // The order matters: the stepper is built on the player, and the inspector, declared last, is
  // destroyed before both.
  engine::Player player;
  testing_support::FrameStepper stepper{player};
  Inspector inspector;
};

TEST_F(InspectorServer, CopiesOnlyWhileSomeoneLooks) {
  auto page = Client().Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("id=\"bundles\""), std::string::npos);
  EXPECT_EQ(page->body.find("src=\"http"), std::string::npos);  // nothing from elsewhere
  EXPECT_EQ(page->body.find("<link"), std::string::npos);

  stepper.Step(50);
  EXPECT_EQ(inspector.copies(), 0u);  // the page itself asks for no copy

  // The request blocks until it is answered, so it runs on another thread while this one steps the
  // frames that the answer needs.
  auto asked = std::async(std::launch::async, [&] { return Client().Get("/state.json"); });
  ASSERT_TRUE(stepper.StepUntil([&] { return asked.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
  auto state = asked.get();
  ASSERT_TRUE(state);
  ASSERT_EQ(state->status, 200);
  const rapidjson::Document d = Parse(state->body);
  // The 50 steps above and at least one more that served the request.
  EXPECT_GE(d["frames"]["count"].GetUint64(), 51u);
  // The list of frame times is capped: 51 frames give 51 entries, 400 would give 300.
  EXPECT_EQ(d["frames"]["seconds"].Size(), std::min<rapidjson::SizeType>(d["frames"]["count"].GetUint(), 300));
  EXPECT_TRUE(d["screen"]["svg"].IsString());
  EXPECT_EQ(inspector.copies(), 1u);
}

TEST_F(InspectorServer, AnswersOnlyReadsForItsOwnAddress) {
  auto c = Client();
  struct Case {
    const char* what;
    httplib::Result result;
    int status;
  } cases[] = {
      {"POST", c.Post("/state.json", "x", "text/plain"), 405},
      {"PUT", c.Put("/", "x", "text/plain"), 405},
      {"DELETE", c.Delete("/"), 405},
      {"another Host", c.Get("/", {{"Host", "inspector.example:80"}}), 403},
      {"a large body", c.Post("/", std::string(64 * 1024, 'x'), "text/plain"), 405},
      {"unknown path", c.Get("/nothing"), 404},
  };
  // Taken by reference because an httplib::Result cannot be copied. It is false when no response
  // came at all, so that is checked before the status.
  for (auto& k : cases) {
    ASSERT_TRUE(k.result) << k.what;
    EXPECT_EQ(k.result->status, k.status) << k.what;
  }
}

// The port is held by the fixture's inspector, so the second must fail to start and name the
// address instead of sharing it.
TEST_F(InspectorServer, ASecondInspectorCannotTakeThePort) {
  Inspector second;
  std::string error;
  EXPECT_FALSE(second.Start(inspector.port(), error));
  EXPECT_EQ(error, "cannot listen on 127.0.0.1:" + std::to_string(inspector.port()));
}

TEST_F(InspectorServer, RefusesConnectionsPastTheLimit) {
  std::vector<int> fds;
  // These connections send nothing and stay open, so each one takes up a place until the limit is
  // reached.
  for (int i = 0; i < Inspector::kMaxConnections; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(inspector.port()));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    fds.push_back(fd);
    // Accepted one by one, so the request below comes after all of them.
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (inspector.connections() <= i && std::chrono::steady_clock::now() < bound) std::this_thread::yield();
    ASSERT_EQ(inspector.connections(), i + 1);
  }
  auto over = Client().Get("/");
  // Closed before the checks, because a failing ASSERT returns at once and would leave them open.
  for (int fd : fds) ::close(fd);
  ASSERT_TRUE(over) << httplib::to_string(over.error());
  EXPECT_EQ(over->status, 503);
}

}  // namespace

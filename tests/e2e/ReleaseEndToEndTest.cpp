// Releases published one after another into one folder that veldrin-serve serves as it grows: a client
// packaged with 1.0.0 updates to 1.0.1 and later to 1.0.2, another straight from 1.0.0 to 1.0.2, and each
// fetches exactly what the release's report says, byte for byte.
#include <gtest/gtest.h>

#include "tests/common/TempDir.h"
#include "tests/e2e/E2eSupport.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

TEST(Releases, ClientsOnEachEarlierReleaseFetchWhatTheReportSays) {
  TempDir dir;
  const auto sources = e2e::DemoSources(dir.path());
  const fs::path releases = dir / "releases";
  fs::create_directories(releases);
  // The server runs before anything is published: the reply names its address, and it finds each
  // release as it appears.
  e2e::Serve serve(releases, {"--game-port", "0"}, {.releases = true, .log = true});
  ASSERT_FALSE(serve.baseUrl.empty()) << serve.child.output();
  e2e::Publish(sources[0], "1.0.0", releases, serve.baseUrl);
  fs::create_directories(dir / "streaming");
  fs::copy(releases / "1.0.0", dir / "streaming/AssetBundles", fs::copy_options::recursive);  // the package
  const std::string table101 = e2e::Publish(sources[1], "1.0.1", releases, serve.baseUrl);

  struct Run {
    const char* persistent;
    const char* from;
    const char* to;
  };
  auto run = [&](const Run& r, const std::string& table) {
    serve.child.ReadUntilQuiet(std::chrono::milliseconds(100));
    const std::size_t logged = serve.child.output().size();
    const auto result = e2e::RunClient(dir.path(), dir / r.persistent, serve.client());
    EXPECT_EQ(result.status, 0) << result.output;
    for (const std::string& text : {std::string("GameMain: running resources ") + r.to + "\n",
                                    std::string("GameMain: 3 battle frames exchanged with 127.0.0.1:")})
      EXPECT_NE(result.output.find(text), std::string::npos) << text << " in:\n" << result.output;
    EXPECT_EQ(e2e::PersistentVersion(dir / r.persistent, dir / "streaming/AssetBundles"), r.to);
    serve.child.ReadUntilQuiet(std::chrono::milliseconds(100));
    const auto fetched = e2e::FetchedFrom(serve.child.output().substr(logged), r.to);
    e2e::ExpectFetchedAsReported(fetched, releases, r.to, table, r.from);
    return fetched;
  };
  run({"persistent-a", "1.0.0", "1.0.1"}, table101);

  const std::string table102 = e2e::Publish(sources[2], "1.0.2", releases, serve.baseUrl);
  const auto onlyScript = run({"persistent-a", "1.0.1", "1.0.2"}, table102);
  ASSERT_EQ(onlyScript.size(), 3u);  // the manifest, the size list, the script bundle
  EXPECT_EQ(onlyScript[2].first, "lua.assetbundle");
  run({"persistent-b", "1.0.0", "1.0.2"}, table102);
}

}  // namespace

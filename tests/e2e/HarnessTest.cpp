// The end-to-end harness itself: the persistent-folder check tells one consistent version from every
// kind of mix, and nginx serves a resource folder with an update reply as static files.
#include <gtest/gtest.h>

#include <httplib.h>

#include "tests/common/TempDir.h"
#include "tests/e2e/DemoVersions.h"
#include "tests/e2e/NginxServer.h"
#include "tests/e2e/PersistentFolder.h"

namespace {

namespace fs = std::filesystem;

// Each table row starts from an empty persistent root, copies files of 1.0.1 into it and compares
// the checker's verdict with the row. The package stays at 1.0.0 throughout, so a file that is not
// copied is read from there.
TEST(PersistentFolderCheck, TellsOneVersionFromAMix) {
  testing_support::TempDir dir;
  const e2e::DemoVersions v = e2e::PackDemoVersions(dir.path());
  ASSERT_EQ(v.error, "");
  const fs::path packaged = v.streaming / "AssetBundles", server = v.serverRoot / "AssetBundles";
  // The bundles 1.0.1 changes or adds.
  std::vector<std::string> changed;
  // Names are kept relative to the server folder, so one name addresses the same bundle in the
  // package, on the server and in the persistent root.
  for (const auto& e : fs::recursive_directory_iterator(server)) {
    const std::string name = fs::relative(e.path(), server).generic_string();
    if (e.is_regular_file() && name.ends_with(".assetbundle") && e2e::HashOfFile(e.path()) != e2e::HashOfFile(packaged / name))
      changed.push_back(name);
  }
  // With at least three changed bundles, the row that leaves one out still copies two others and
  // the manifest, which makes it a real mix.
  ASSERT_GE(changed.size(), 3u);

  struct Case {
    const char* what;
    std::vector<std::string> copied;  // files of 1.0.1 placed in the persistent root
    const char* resVersion;           // persistent res_version.bytes, or null for none
    const char* version;              // the version in force
    bool consistent;
  };
  std::vector<std::string> all = changed;
  // The manifest bundle has no .assetbundle extension, so the loop above passed it over. It has to
  // go last: allButOne drops the first element, which must be a changed bundle and not the
  // manifest.
  all.push_back("AssetBundles");
  std::vector<std::string> allButOne(all.begin() + 1, all.end());
  const Case cases[] = {
      {"nothing downloaded", {}, nullptr, "1.0.0", true},
      {"version file only", {}, "1.0.0", "1.0.0", true},
      {"whole update", all, "1.0.1", "1.0.1", true},
      {"changed bundles under the old manifest", changed, "1.0.0", "1.0.0", false},
      {"new manifest, old version", all, "1.0.0", "1.0.0", false},
      {"new version, old manifest", changed, "1.0.1", "1.0.1", false},
      {"one changed bundle missing", allButOne, "1.0.1", "1.0.1", false},
      {"unknown version", {}, "9.9.9", "9.9.9", false},
  };
  for (const Case& c : cases) {
    testing_support::TempDir persistent;
    for (const std::string& name : c.copied) {
      fs::create_directories((persistent / name).parent_path());
      fs::copy_file(server / name, persistent / name);
    }
    // A null version writes no file, so the version in force falls back to the package's 1.0.0.
    if (c.resVersion) testing_support::WriteFile(persistent / "res_version.bytes", c.resVersion);
    const e2e::FolderState s = e2e::CheckPersistentFolder(persistent.path(), packaged, v.manifests);
    EXPECT_EQ(s.version, c.version) << c.what;
    EXPECT_EQ(s.problem.empty(), c.consistent) << c.what << ": " << s.problem;
    // No row creates a staging folder, so both flags must stay false even where the versions are
    // mixed.
    EXPECT_FALSE(s.switchOverPending || s.staged) << c.what;
  }
  // A listed bundle whose bytes changed in place.
  testing_support::TempDir persistent;
  // Without a version file or manifest here, the packaged 1.0.0 ones are in force, and the
  // replaced bytes must fail against that manifest.
  testing_support::WriteFile(persistent / "lua.assetbundle", "not the bundle");
  EXPECT_NE(e2e::CheckPersistentFolder(persistent.path(), packaged, v.manifests).problem, "");
}

TEST(NginxServer, ServesAFolderAndAnUpdateReplyAsStaticFiles) {
  if (e2e::NginxServer::Binary().empty()) GTEST_SKIP() << "nginx is not installed (Debian package nginx-light)";
  testing_support::TempDir dir;
  const std::string query = "/gameapi/app/quessor/api/app_version/checkgame/index.php";
  testing_support::WriteFile(dir / ("root" + query), R"({"res_version": "1.0.1"})");
  // The explicit length of 6 keeps the zero byte and the one after it; built from the bare
  // literal, the string would end after 4 bytes.
  testing_support::WriteFile(dir / "root/AssetBundles/x.assetbundle", std::string("PK\3\4\0\xff", 6));
  e2e::NginxServer nginx;
  std::string error;
  ASSERT_TRUE(nginx.Start(dir / "root", dir / "nginx", {query}, &error)) << error;

  httplib::Client client("127.0.0.1", nginx.port());
  // nginx matches the path without the query string, so the stored file answers whatever
  // parameters follow it.
  const auto reply = client.Get(query + "?app_version=1.0.0&channel=NativeLocal");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  EXPECT_EQ(reply->get_header_value("Content-Type"), "application/json");
  EXPECT_EQ(reply->body, R"({"res_version": "1.0.1"})");
  const auto bundle = client.Get("/AssetBundles/x.assetbundle");
  ASSERT_TRUE(bundle);
  EXPECT_EQ(bundle->body, std::string("PK\3\4\0\xff", 6));
  EXPECT_EQ(client.Get("/AssetBundles/missing.assetbundle")->status, 404);
  // Stopping first lets nginx finish and exit before its access log is read.
  nginx.Stop();
  const std::vector<std::string> requests = nginx.Requests();
  // The 404 is logged too, which makes three lines; the connection probes made by Start send no
  // request and add none.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[1], "GET /AssetBundles/x.assetbundle 200");
}

}  // namespace

/*
 * Checks the helpers that turn asset paths into bundle names, file locations and lookup entries,
 * along with the hashing and decoding of script files. Apart from the tests on the two data roots,
 * which use a temporary folder, they work on plain strings and bytes and need neither player nor
 * server. Errors are observed through the Logger queue, which is global, so tests clear it before
 * provoking a report they want to count.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "VeldrinSettings.h"
#include "engine/core/Application.h"
#include "framework/AssetBundles/AssetBundleUtility.h"
#include "framework/AssetBundles/AssetsPathMapping.h"
#include "framework/AssetBundles/CoreUtility.h"
#include "framework/Common/Logger.h"
#include "tests/common/TempDir.h"

namespace {

using AssetBundles::AssetBundleUtility;
using AssetBundles::AssetsPathMapping;
using CoreLib::CoreUtility;
using Names = std::vector<std::string>;

// Report lines queued since the last call that contain `text`.
int ReportsWith(const std::string& text) {
  int n = 0;
  for (const auto& line : Logger::PendingErrors()) n += line.find(text) != std::string::npos;
  // Clearing here makes each call count only new reports, but it also throws away those that did
  // not match. A batch of reports can therefore be checked for one text only.
  Logger::ResetReportState();
  return n;
}

TEST(AssetBundleUtility, BundleNamesFromPaths) {
  // The rules show in the pairs: the package prefix goes, letters become lower case, spaces
  // vanish, the dot of the extension becomes an underscore and the suffix is added. "My Icons/a
  // b.png" thus becomes "myicons/ab_png.assetbundle". A path outside the package folder keeps its
  // full length, and an empty path stays empty without a suffix.
  struct Case {
    const char* path;
    const char* bundle;
  } cases[] = {
      {"Assets/AssetsPackage/AssetsMap.bytes", "assetsmap_bytes.assetbundle"},
      {"Assets/AssetsPackage/Lua", "lua.assetbundle"},
      {"Textures/Icons/icon.png", "textures/icons/icon_png.assetbundle"},
      {"My Icons/a b.png", "myicons/ab_png.assetbundle"},
      {"UI/Prefabs/View", "ui/prefabs/view.assetbundle"},
      {"Assets/Other/x.png", "assets/other/x_png.assetbundle"},
      {"UI/Ärger/ΣΟΦΙΑ.png", "ui/ärger/σοφια_png.assetbundle"},  // every letter, not only ASCII
      {"", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(AssetBundleUtility::AssetBundlePathToAssetBundleName(c.path), c.bundle) << c.path;
}

TEST(AssetBundleUtility, PackageAndAssetsPaths) {
  EXPECT_EQ(AssetBundleUtility::PackagePathToAssetsPath("UI/a.prefab"), "Assets/AssetsPackage/UI/a.prefab");
  EXPECT_TRUE(AssetBundleUtility::IsPackagePath("Assets/AssetsPackage/UI/a.prefab"));
  EXPECT_FALSE(AssetBundleUtility::IsPackagePath("Assets/Other/a.prefab"));
  EXPECT_EQ(AssetBundleUtility::AssetsPathToPackagePath("Assets/AssetsPackage/UI/a.prefab"), "UI/a.prefab");
  testing::internal::CaptureStderr();
  // A path outside the package folder comes back unchanged, with a complaint on stderr, so callers
  // cannot tell from the result alone that nothing was stripped.
  EXPECT_EQ(AssetBundleUtility::AssetsPathToPackagePath("Assets/Other/x.png"), "Assets/Other/x.png");
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Asset path is not a package path!"), std::string::npos);
  EXPECT_EQ(AssetBundleUtility::GetPlatformName(11), "Android");
  EXPECT_EQ(AssetBundleUtility::GetPlatformName(8), "iOS");
  Logger::ResetReportState();
  // A number without a known platform gives an empty name and one report.
  EXPECT_EQ(AssetBundleUtility::GetPlatformName(13), "");
  EXPECT_EQ(ReportsWith("Error platform!!!"), 1);
  // Exactly one slash ends up between the parts, whether or not the first one already ends with
  // it.
  EXPECT_EQ(AssetBundleUtility::PathCombine("/a/", "b"), "/a/b");
  EXPECT_EQ(AssetBundleUtility::PathCombine("/a", "b/c"), "/a/b/c");
}

// Points both data roots at folders inside a temporary directory and keeps the expected
// AssetBundles paths as strings for comparison. The roots are global to the application, so they
// are set again before each test.
struct Roots : testing::Test {
  testing_support::TempDir dir;
  std::string persistent, packaged;
  void SetUp() override {
    engine::Application::set_persistentDataPath((dir / "persistent").string());
    engine::Application::set_streamingAssetsPath((dir / "streaming").string());
    persistent = (dir / "persistent").string() + "/AssetBundles";
    packaged = (dir / "streaming").string() + "/AssetBundles";
    Logger::ResetReportState();
  }
};

TEST_F(Roots, PersistentCopyIsPreferredOnceItExists) {
  EXPECT_EQ(AssetBundleUtility::GetPersistentDataPath(), persistent);
  // An empty name yields the root itself, without a trailing slash.
  EXPECT_EQ(AssetBundleUtility::GetStreamingAssetsFilePath(""), packaged);
  EXPECT_EQ(AssetBundleUtility::GetStreamingAssetsDataPath("lua.assetbundle"), packaged + "/lua.assetbundle");
  EXPECT_EQ(AssetBundleUtility::GetPersistentFilePath("lua.assetbundle"), "file://" + persistent + "/lua.assetbundle");
  EXPECT_FALSE(AssetBundleUtility::CheckPersistentFileExsits("lua.assetbundle"));
  EXPECT_EQ(AssetBundleUtility::GetAssetBundleFileUrl("lua.assetbundle"), packaged + "/lua.assetbundle");
  testing_support::WriteFile(persistent + "/lua.assetbundle", "x");
  EXPECT_TRUE(AssetBundleUtility::CheckPersistentFileExsits("lua.assetbundle"));
  // The same call now gives a different answer, so existence is looked up on each call and not
  // remembered. The choice is made per file: the atlas has no persistent copy and still resolves
  // to the packaged root.
  EXPECT_EQ(AssetBundleUtility::GetAssetBundleFileUrl("lua.assetbundle"), "file://" + persistent + "/lua.assetbundle");
  EXPECT_EQ(AssetBundleUtility::GetAssetBundleFileUrl("ui/atlas/common.assetbundle"),
            packaged + "/ui/atlas/common.assetbundle");
}

TEST_F(Roots, NamesThatLeaveTheRootAreRefused) {
  // Placed one level above the persistent AssetBundles folder, where "../secret.txt" would really
  // find a file if the name were let through.
  testing_support::WriteFile(dir / "persistent/secret.txt", "s");
  // A ".." segment is refused wherever it stands, even in "x/../y", which would stay inside the
  // root. Absolute paths and backslashes are refused as well.
  const char* refused[] = {"../secret.txt", "a/../../secret.txt", "..", "/etc/passwd", "a\\b", "ui/..", "x/../y"};
  for (const char* name : refused) {
    EXPECT_EQ(AssetBundleUtility::GetPersistentDataPath(name), "") << name;
    EXPECT_EQ(AssetBundleUtility::GetStreamingAssetsFilePath(name), "") << name;
    EXPECT_EQ(AssetBundleUtility::GetPersistentFilePath(name), "") << name;
    EXPECT_FALSE(AssetBundleUtility::CheckPersistentFileExsits(name)) << name;
    EXPECT_EQ(AssetBundleUtility::GetAssetBundleFileUrl(name), "") << name;
    // Several helpers were called with this name, hence at least one report and not an exact
    // number.
    EXPECT_GE(ReportsWith(std::string("Unsafe asset path refused : ") + name), 1) << name;
    Logger::ResetReportState();
    // This helper considers both the persistent and the packaged root, yet a refused name must not
    // be reported once for each.
    AssetBundleUtility::GetAssetBundleFileUrl(name);  // one refusal, one report
    EXPECT_EQ(ReportsWith("Unsafe asset path refused : "), 1) << name;
  }
  // Dots are fine as part of a longer segment: "a..b.bytes" and "..x" do not name a parent folder.
  const char* allowed[] = {"ui/prefabs/view.assetbundle", "a..b.bytes", "..x/y", "AssetBundles"};
  for (const char* name : allowed) {
    EXPECT_EQ(AssetBundleUtility::GetPersistentDataPath(name), persistent + "/" + name) << name;
  }
  EXPECT_EQ(ReportsWith("Unsafe"), 0);
}

TEST(AssetsPathMapping, ReadsLinesAsWritten) {
  // Only the first two fields of a line count. Extra fields are ignored, an empty line is skipped
  // silently, a line without a comma is reported and skipped, an empty name after the comma is
  // still an entry, and the last line needs no line break.
  const std::string lf =
      "ui.assetbundle,UI/a.prefab\n"
      "ui.assetbundle,UI/b.prefab,extra,fields\n"
      "\n"
      "lua.assetbundle\n"
      "lua.assetbundle,Lua/0123.bytes\n"
      "empty.assetbundle,\n"
      "last.assetbundle,Last/x.txt";
  std::string crlf;
  // The same text with Windows line ends has to give identical results; a carriage return left on
  // a name would break the lookups below.
  for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  for (const std::string& text : {lf, crlf}) {
    Logger::ResetReportState();
    AssetsPathMapping map;
    map.Initialize(text);
    EXPECT_EQ(ReportsWith("splitArr length < 2 : lua.assetbundle"), 1);
    EXPECT_EQ(map.GetAllAssetNames("ui.assetbundle"), (Names{"UI/a.prefab", "UI/b.prefab"}));
    EXPECT_EQ(map.GetAllAssetNames("last.assetbundle"), (Names{"Last/x.txt"}));
    EXPECT_EQ(map.GetAllAssetNames("empty.assetbundle"), (Names{""}));
    EXPECT_EQ(map.GetAssetBundleName("Lua/0123.bytes"), "lua.assetbundle");
    // Filled beforehand to show that a failed lookup empties both outputs instead of leaving old
    // values. The lookup is case-sensitive, so the lower-case path fails.
    std::string bundle = "stale", asset = "stale";
    EXPECT_TRUE(map.MapAssetPath("UI/b.prefab", bundle, asset));
    EXPECT_EQ(bundle, "ui.assetbundle");
    EXPECT_EQ(asset, "UI/b.prefab");
    EXPECT_FALSE(map.MapAssetPath("ui/b.prefab", bundle, asset));
    EXPECT_EQ(bundle, "");
    EXPECT_EQ(asset, "");
    // Two UI paths, the Lua path, the empty name and the last line make five entries.
    EXPECT_EQ(map.size(), 5u);
  }
}

TEST(AssetsPathMapping, NamesItselfSharesOneEmptyListAndKeepsTheFirstOfRepeatedPaths) {
  AssetsPathMapping map;
  EXPECT_EQ(map.AssetName(), "Assets/AssetsPackage/AssetsMap.bytes");
  EXPECT_EQ(map.AssetbundleName(), "assetsmap_bytes.assetbundle");
  EXPECT_TRUE(map.GetAllAssetNames("none.assetbundle").empty());
  // Compares addresses: unknown bundles all get a reference to the same empty list.
  EXPECT_EQ(&map.GetAllAssetNames("none.assetbundle"), &map.GetAllAssetNames("other.assetbundle"));

  Logger::ResetReportState();
  map.Initialize("");
  EXPECT_EQ(ReportsWith("ResourceNameMap empty!!"), 1);

  // The first line gives X/x.txt to bundle a. The second and third lines repeat that path and are
  // reported, which makes 2; bundle b is left without assets, and bundle a lists the path only
  // once.
  map.Initialize("a.assetbundle,X/x.txt\nb.assetbundle,X/x.txt\na.assetbundle,X/x.txt\na.assetbundle,Y/y.txt\n");
  EXPECT_EQ(ReportsWith("ResourceNameMap repeated asset path : "), 2);
  EXPECT_EQ(map.GetAssetBundleName("X/x.txt"), "a.assetbundle");
  EXPECT_EQ(map.GetAllAssetNames("a.assetbundle"), (Names{"X/x.txt", "Y/y.txt"}));
  EXPECT_TRUE(map.GetAllAssetNames("b.assetbundle").empty());
}

TEST(CoreUtility, PathMapperIsMd5OfPathAndSalt) {
  // The digests below hold for this one salt, so a build configured with another salt skips them.
  if (std::string(veldrin::settings::kScriptSalt) == "Uv3xKm9sQe7gRa2w") {
    // Digests from md5sum of the joined texts.
    EXPECT_EQ(CoreUtility::pathMapper("Common/Main.lua"), "15fe0f8b8909cdd6d45391f5f9228774");
    EXPECT_EQ(CoreUtility::pathMapper(""), "8939faded23766b1ef928293b22899d7");
  }
  EXPECT_EQ(CoreUtility::pathMapper("abc", ""), "900150983cd24fb0d6963f7d28e17f72");  // RFC 1321
  // Path and salt are joined without a separator, so "a" with "bc" hashes the same text as "abc".
  EXPECT_EQ(CoreUtility::pathMapper("a", "bc"), CoreUtility::pathMapper("abc", ""));
}

TEST(CoreUtility, CoreDecodeUndoesTheScriptEncoding) {
  const std::string script = "print('hello')";
  auto enc = CoreUtility::coreEncode(std::span(reinterpret_cast<const std::uint8_t*>(script.data()), script.size()),
                                     veldrin::settings::kScriptKey);
  // The size is a whole number of four-byte words plus one more word. For the 14 characters here,
  // (14 + 3) / 4 gives 4 words, one more makes 5, so 20 bytes.
  ASSERT_EQ(enc.size(), 4u * ((script.size() + 3) / 4 + 1));
  // Called without a key, decoding falls back to a default that matches the key used above, and
  // the result has the original length with the padding removed.
  auto dec = CoreUtility::coreDecode(enc.span());
  ASSERT_FALSE(dec.isNull());
  EXPECT_EQ(std::string(dec.begin(), dec.end()), script);
  // A wrong key gives a null result rather than garbled bytes, so callers can detect it with
  // isNull. Empty input gives an empty result.
  EXPECT_TRUE(CoreUtility::coreDecode(enc.span(), "another key 1234").isNull());
  EXPECT_TRUE(CoreUtility::coreDecode({}).empty());
}

}  // namespace

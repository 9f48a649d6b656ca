/*
 * Packs the demo tree and small made-up sources into temporary folders, then checks the output by
 * reading it back. The successful runs are opened through the engine's own bundle loader, so the
 * writer is tested against the code that will read its files. The manifest, the size list and the
 * asset map are each compared with the bundles they describe, which must agree in names, hashes
 * and sizes. Refused sources are checked for an error that names the cause in a single line. Every
 * run gets fresh folders, so the tests do not depend on their order.
 */
#include "tools/veldrin-pack/Packer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetBundleManifest.h"
#include "engine/assets/TextAsset.h"
#include "framework/AssetBundles/CoreUtility.h"
#include "tests/common/TempDir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::SourceDir;
using testing_support::TempDir;
using testing_support::WriteFile;
using Names = std::vector<std::string>;

// The two versions are fixed here and expected again as the contents of the version files, so a
// change has to be made in both places.
veldrin::pack::PackResult PackDemo(const fs::path& out, std::string channel = "NativeLocal") {
  veldrin::pack::PackOptions o;
  o.source = (SourceDir() / "demo").string();
  o.out = out.string();
  o.appVersion = "1.2.0";
  o.resVersion = "1.2.7";
  o.channel = std::move(channel);
  return veldrin::pack::Pack(o);
}

// Keys are relative paths with forward slashes, which lets trees under different roots compare
// equal. Folders are left out, so an empty folder makes no difference.
std::map<std::string, std::string> FilesBelow(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.is_regular_file()) out[fs::relative(e.path(), root).generic_string()] = ReadFile(e.path());
  }
  return out;
}

// The two runs differ in output folder and time zone. Kiritimati is 14 hours ahead of UTC, so a
// local time written into a bundle would almost surely change its bytes.
TEST(Packer, SameInputGivesSameBytesInAnyTimeZone) {
  TempDir a, b;
  ASSERT_TRUE(PackDemo(a.path()).ok);
  const char* tz = std::getenv("TZ");
  // The value is copied because the pointer from getenv may no longer be good after setenv; later
  // the pointer is used just to tell whether TZ was set.
  std::string saved = tz ? tz : "";
  setenv("TZ", "Pacific/Kiritimati", 1);
  // The C library takes over the changed variable at this call, and again at the one after it is
  // restored.
  tzset();
  auto second = PackDemo(b.path());
  // The zone is restored before the next ASSERT, which would leave the test at once and hand the
  // changed zone to later tests. An unset TZ is unset again, because an empty one means UTC rather
  // than the system's zone.
  if (tz)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
  ASSERT_TRUE(second.ok) << second.error;
  auto fa = FilesBelow(a.path());
  EXPECT_EQ(fa, FilesBelow(b.path()));
  // Two empty maps would be equal as well, so this makes sure that something was packed.
  EXPECT_TRUE(fa.count("AssetBundles"));
}

TEST(Packer, DemoVersionHoldsManifestMapScriptsAndSizes) {
  TempDir out;
  auto r = PackDemo(out.path(), "taptap");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.bundles,
            (Names{"assetsmap_bytes.assetbundle", "config.assetbundle", "lua.assetbundle",
                   "ui/atlas/common.assetbundle", "ui/prefabs/common.assetbundle", "ui/prefabs/view.assetbundle"}));
  EXPECT_EQ(ReadFile(out / "app_version.bytes"), "1.2.0");
  EXPECT_EQ(ReadFile(out / "res_version.bytes"), "1.2.7");
  EXPECT_EQ(ReadFile(out / "channel_name.bytes"), "taptap");

  auto manifestBundle = engine::AssetBundle::LoadFromFile((out / "AssetBundles").string());
  ASSERT_NE(manifestBundle, nullptr);
  auto manifest = manifestBundle->LoadAsset<engine::AssetBundleManifest>("AssetBundleManifest");
  ASSERT_NE(manifest, nullptr);
  EXPECT_EQ(manifest->GetAllAssetBundles(), r.bundles);
  // Both prefab bundles draw on the common atlas, so each must name it as a dependency; the config
  // bundle must come back with an empty list.
  EXPECT_EQ(manifest->GetAllDependencies("ui/prefabs/view.assetbundle"), (Names{"ui/atlas/common.assetbundle"}));
  EXPECT_EQ(manifest->GetAllDependencies("ui/prefabs/common.assetbundle"), (Names{"ui/atlas/common.assetbundle"}));
  EXPECT_EQ(manifest->GetAllDependencies("config.assetbundle"), Names{});
  std::string sizes;
  for (const auto& name : r.bundles) {
    std::string bytes = ReadFile(out / name);
    // The hash covers the bundle file's bytes as they lie on disk, so any change in the file gives
    // another hash.
    EXPECT_EQ(manifest->GetAssetBundleHash(name),
              engine::Hash128::Compute(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())));
    // Sizes are whole kilobytes rounded up: 1024 bytes give 1 and 1025 give 2. The lines follow
    // the order of the bundle list, and the file is compared as one text, so order counts too.
    sizes += name + "," + std::to_string((bytes.size() + 1023) / 1024) + "\n";
  }
  EXPECT_EQ(ReadFile(out / "assetbundls_size.bytes"), sizes);

  auto mapBundle = engine::AssetBundle::LoadFromFile((out / "assetsmap_bytes.assetbundle").string());
  ASSERT_NE(mapBundle, nullptr);
  auto map = mapBundle->LoadAsset<engine::TextAsset>("Assets/AssetsPackage/AssetsMap.bytes");
  ASSERT_NE(map, nullptr);
  // A script is stored under its mapped path with ".bytes" added. The name is worked out with the
  // same pathMapper, so the test does not depend on how the mapping is done.
  const std::string mainStored = "Lua/" + CoreLib::CoreUtility::pathMapper("Common/Main.lua") + ".bytes";
  // Each line of the map is the bundle, a comma and the asset's path below Assets/AssetsPackage.
  // Loading an asset from a bundle needs that prefix as well, as the script's lookup below shows.
  EXPECT_NE(map->text().find("config.assetbundle,Config/items.txt\n"), std::string::npos);
  EXPECT_NE(map->text().find("lua.assetbundle," + mainStored + "\n"), std::string::npos);
  EXPECT_NE(map->text().find("ui/prefabs/view.assetbundle,UI/Prefabs/View/UILaunch.prefab\n"), std::string::npos);

  auto lua = engine::AssetBundle::LoadFromFile((out / "lua.assetbundle").string());
  ASSERT_NE(lua, nullptr);
  auto stored = lua->LoadAsset<engine::TextAsset>("Assets/AssetsPackage/" + mainStored);
  ASSERT_NE(stored, nullptr);
  // Scripts are stored encoded, so decoding must give back the source file byte for byte; a null
  // result would mean that decoding failed.
  auto plain = CoreLib::CoreUtility::coreDecode(stored->bytes());
  ASSERT_FALSE(plain.isNull());
  EXPECT_EQ(std::string(plain.begin(), plain.end()), ReadFile(SourceDir() / "demo/Lua/Common/Main.lua"));
}

TEST(Packer, RefusesBadSourcesWithOneLineError) {
  // Most rows pair one good asset with one bad rule, so the rule alone can be the cause. The
  // expected text is a fragment of the message; for errors of syntax it is the file and line,
  // rules.txt:1.
  struct Case {
    const char* what;
    std::string rules;
    std::vector<std::pair<std::string, std::string>> files;
    const char* expect;
  } cases[] = {
      {"uncovered file", "bundle A\n", {{"A/x.txt", "x"}, {"B/y.txt", "y"}}, "covered by no rule"},
      {"bad rule", "pack A\n", {{"A/x.txt", "x"}}, "rules.txt:1"},
      {"dangling option", "bundle A as\n", {{"A/x.txt", "x"}}, "rules.txt:1"},
      {"as on each", "each A as a.assetbundle\n", {{"A/x.txt", "x"}}, "rules.txt:1"},
      {"each on a file", "each A/x.txt\n", {{"A/x.txt", "x"}}, "needs a folder"},
      {"reserved bundle", "bundle A as lua.assetbundle\n", {{"A/x.txt", "x"}}, "reserved"},
      {"upper-case name", "bundle A as Big.assetbundle\n", {{"A/x.txt", "x"}}, "lower case"},
      {"upper-case letter beyond ASCII", "bundle A as \xC3\x84rger.assetbundle\n", {{"A/x.txt", "x"}}, "lower case"},
      {"escaping name", "bundle A as ../x.assetbundle\n", {{"A/x.txt", "x"}}, "inside"},
      {"bad prefab", "bundle A\n", {{"A/p.prefab", "{\"name\":1}"}}, "bad prefab"},
      {"generated map in source",
       "bundle A\nbundle AssetsMap.bytes\n",
       {{"A/x.txt", "x"}, {"AssetsMap.bytes", "m"}},
       "generated"},
  };
  for (const auto& c : cases) {
    // New folders for every row keep files of an earlier case from being covered, or left
    // uncovered, by the rules of this one.
    TempDir src, out;
    WriteFile(src / "rules.txt", c.rules);
    for (const auto& [path, text] : c.files) WriteFile(src / ("Assets/AssetsPackage/" + path), text);
    veldrin::pack::PackOptions o;
    o.source = src.str();
    o.out = out.str();
    auto r = veldrin::pack::Pack(o);
    EXPECT_FALSE(r.ok) << c.what;
    EXPECT_NE(r.error.find(c.expect), std::string::npos) << c.what << ": " << r.error;
    EXPECT_EQ(r.error.find('\n'), std::string::npos) << c.what;
  }
}

TEST(Packer, EachRuleAndLongestMatchDecideTheBundle) {
  TempDir src, out;
  WriteFile(src / "rules.txt",
            "bundle Art\neach Art/Icons\nbundle Art/Icons/Special/star.png as special.assetbundle variant hd\n");
  WriteFile(src / "Assets/AssetsPackage/Art/bg.png", "b");
  WriteFile(src / "Assets/AssetsPackage/Art/Icons/My Sword.png", "s");
  WriteFile(src / "Assets/AssetsPackage/Art/Icons/Special/star.png", "t");
  veldrin::pack::PackOptions o;
  o.source = src.str();
  o.out = out.str();
  auto r = veldrin::pack::Pack(o);
  ASSERT_TRUE(r.ok) << r.error;
  // The name of an each bundle comes from the path in lower case, with the blank dropped and the
  // dot turned into an underscore: "My Sword.png" becomes mysword_png. The source has no Lua
  // folder, so there is no script bundle in the list.
  EXPECT_EQ(r.bundles, (Names{"art.assetbundle", "art/icons/mysword_png.assetbundle", "assetsmap_bytes.assetbundle",
                              "special.assetbundle"}));
  EXPECT_TRUE(fs::is_regular_file(out / "art/icons/mysword_png.assetbundle"));
  auto manifest = engine::AssetBundle::LoadFromFile((out / "AssetBundles").string())
                      ->LoadAsset<engine::AssetBundleManifest>("AssetBundleManifest");
  ASSERT_NE(manifest, nullptr);
  EXPECT_EQ(manifest->GetAllAssetBundlesWithVariant(), Names{"special.assetbundle"});
}

}  // namespace

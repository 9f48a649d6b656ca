/*
 * Checks how a manifest is read from a bundle, compared with another one and written to disk. The
 * helpers build a real manifest bundle in memory from name and number pairs, so the comparisons
 * run on data that went through JSON and the bundle format. The last test works on raw bytes
 * instead and needs no loaded manifest.
 */
#include "framework/AssetBundles/Manifest.h"

#include <gtest/gtest.h>

#include "engine/assets/AssetBundleBuilder.h"
#include "engine/core/Application.h"
#include "framework/Common/Logger.h"
#include "tests/common/TempDir.h"

namespace {

using AssetBundles::Manifest;
using Names = std::vector<std::string>;

// Only the first byte carries n, so numbers from 0 to 255 give distinct hashes and 256 would equal
// 0.
engine::Hash128 H(int n) {
  engine::Hash128 h;
  h.bytes[0] = static_cast<std::uint8_t>(n);
  return h;
}

// A manifest loaded from a real manifest bundle listing (name, hash) pairs.
Manifest Loaded(const std::vector<std::pair<std::string, int>>& bundles) {
  std::vector<engine::AssetBundleManifest::BundleInfo> infos;
  // The order of the pairs is kept, and the order of CompareTo's result depends on it.
  for (const auto& [name, hash] : bundles) infos.push_back({name, {}, "", H(hash)});
  engine::AssetBundleBuilder b;
  b.Add("AssetBundleManifest", std::string_view(engine::AssetBundleManifest::Create(infos)->ToJson()));
  auto bundle = engine::AssetBundle::LoadFromMemory(b.Build());
  Manifest m;
  m.LoadFromAssetbundle(bundle);
  // The bundle is unloaded before the manifest is used, so the manifest must hold its data without
  // it.
  bundle->Unload(false);
  return m;
}

// The result is what the other manifest has and this one lacks or holds with another hash. In the
// first case A matches, B went from 2 to 3 and C is new, giving B, C. A bundle found only locally
// is not listed, and the last case shows that names are not sorted.
TEST(Manifest, CompareToListsNewAndChangedBundlesInTheOtherOrder) {
  struct Case {
    std::vector<std::pair<std::string, int>> local, host;
    Names expect;
  } cases[] = {
      {{{"A", 1}, {"B", 2}}, {{"A", 1}, {"B", 3}, {"C", 4}}, {"B", "C"}},
      {{{"A", 1}, {"B", 2}}, {{"A", 1}, {"B", 2}}, {}},
      {{{"A", 1}, {"B", 2}}, {{"B", 2}}, {}},
      {{}, {{"C", 1}, {"A", 1}}, {"C", "A"}},
  };
  for (const auto& c : cases) {
    Manifest local = Loaded(c.local), host = Loaded(c.host);
    EXPECT_EQ(local.CompareTo(host), c.expect);
  }
  // A manifest that was not loaded compares like an empty one, on either side.
  Manifest unloaded;
  EXPECT_EQ(Loaded({{"A", 1}}).CompareTo(unloaded), Names{});
  EXPECT_EQ(unloaded.CompareTo(Loaded({{"A", 1}})), (Names{"A"}));
}

TEST(Manifest, EmptyUntilLoadedAndNullBundleIsReported) {
  Manifest m;
  EXPECT_EQ(m.AssetbundleName(), "AssetBundles");
  EXPECT_EQ(m.Length(), 0);
  EXPECT_TRUE(m.GetAllAssetBundleNames().empty());
  EXPECT_TRUE(m.GetAllAssetBundlesWithVariant().empty());
  EXPECT_TRUE(m.GetAllDependencies("A").empty());
  EXPECT_TRUE(m.GetDirectDependencies("A").empty());
  EXPECT_EQ(m.GetAssetBundleHash("A"), engine::Hash128{});
  Logger::ResetReportState();
  m.LoadFromAssetbundle(nullptr);
  auto errors = Logger::PendingErrors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("Manifest LoadFromAssetbundle assetbundle null!"), std::string::npos);
  Logger::ResetReportState();
  Manifest loaded = Loaded({{"A", 1}, {"B", 2}});
  EXPECT_EQ(loaded.Length(), 2);
  EXPECT_EQ(loaded.GetAssetBundleHash("B"), H(2));
}

TEST(Manifest, SaveToDiskCahceWritesOnlyDownloadedBytes) {
  testing_support::TempDir dir;
  engine::Application::set_persistentDataPath(dir.str());
  // The folder and the manifest file inside it share one name.
  const auto cache = dir / "AssetBundles/AssetBundles";
  testing_support::WriteFile(cache, "old");
  Manifest m;
  m.SaveToDiskCahce();
  EXPECT_EQ(testing_support::ReadFile(cache), "old");
  // A zero-length array counts as nothing downloaded, so the old file must survive it.
  m.SaveBytes(CustomDataStruct::ByteArray(0));
  m.SaveToDiskCahce();
  EXPECT_EQ(testing_support::ReadFile(cache), "old");
  m.SaveBytes(CustomDataStruct::ByteArray::CopyOf(std::string_view("new manifest")));
  m.SaveToDiskCahce();
  EXPECT_EQ(testing_support::ReadFile(cache), "new manifest");
}

}  // namespace

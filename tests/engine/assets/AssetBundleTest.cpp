/*
 * Builds bundles in memory, loads them back and checks what comes out, from typed assets to
 * unloading, repeatable output, damaged input and size limits. Most tests start from the same
 * four-entry sample, so its names, sizes and order are shared facts that several expectations rest
 * on. A failed load must give a null bundle and exactly one error on stderr, which the tests
 * capture and count. The load limits are shared static state, so the test that changes them puts
 * them back.
 */
#include "engine/assets/AssetBundle.h"

#include <gtest/gtest.h>

#include "engine/assets/AssetBundleBuilder.h"
#include "engine/assets/AssetBundleManifest.h"
#include "engine/assets/Prefab.h"
#include "engine/assets/Sprite.h"
#include "engine/assets/TextAsset.h"
#include "tests/common/TempDir.h"

namespace {

using engine::AssetBundle;
using engine::AssetBundleBuilder;
using Bytes = std::vector<std::uint8_t>;

const char* kPrefab = R"({"name":"Root","components":[{"type":"Text","properties":{"text":"hi"}}],
  "children":[{"name":"Child","active":false}]})";

Bytes SampleBundle() {
  AssetBundleBuilder b;
  b.Add("Assets/AssetsPackage/Text/a.txt", std::string_view("alpha"));
  b.Add("Assets/AssetsPackage/UI/icon.png", Bytes{0x89, 'P', 'N', 'G'});
  b.Add("Assets/AssetsPackage/UI/Root.prefab", std::string_view(kPrefab));
  // This entry is large on purpose: its 100000 bytes outweigh the other three together, which the
  // inflated-size limits rely on. It also sorts first by name, which the damage test relies on.
  b.Add("Assets/AssetsPackage/Big.bytes", std::string(100000, 'x'));
  return b.Build();
}

int ErrorLines(const std::string& err) {
  int n = 0;
  // Counts occurrences of the prefix and restarts one character after each hit, so two errors on
  // the same line count as two.
  for (std::size_t p = err.find("Error: "); p != std::string::npos; p = err.find("Error: ", p + 1)) ++n;
  return n;
}

TEST(AssetBundle, LoadsEachKindByNameFromMemoryAndFile) {
  Bytes bytes = SampleBundle();
  testing_support::TempDir dir;
  testing_support::WriteFile(dir / "b.assetbundle", std::string(bytes.begin(), bytes.end()));
  // Both bundles are loaded before the first pass of the loop, so the file must already be written
  // here. The same checks then run on the memory copy and on the file copy.
  for (auto bundle :
       {AssetBundle::LoadFromMemory(bytes), AssetBundle::LoadFromFile((dir / "b.assetbundle").string())}) {
    ASSERT_NE(bundle, nullptr);
    // Names come back in byte order, not in the order they were added: "Root.prefab" precedes
    // "icon.png" because upper-case letters sort before lower-case ones.
    EXPECT_EQ(bundle->GetAllAssetNames(),
              (std::vector<std::string>{"Assets/AssetsPackage/Big.bytes", "Assets/AssetsPackage/Text/a.txt",
                                        "Assets/AssetsPackage/UI/Root.prefab", "Assets/AssetsPackage/UI/icon.png"}));
    auto text = bundle->LoadAsset<engine::TextAsset>("Assets/AssetsPackage/Text/a.txt");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), "alpha");
    EXPECT_EQ(bundle->LoadAsset("Assets/AssetsPackage/Text/a.txt"), text);  // same object again
    EXPECT_EQ(bundle->LoadAsset<engine::TextAsset>("Assets/AssetsPackage/Big.bytes")->bytes().size(), 100000u);
    auto sprite = bundle->LoadAsset<engine::Sprite>("Assets/AssetsPackage/UI/icon.png");
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->bytes().size(), 4u);
    // One .png entry can be asked for as a Sprite and as a Texture, so the requested type takes
    // part in the lookup and not just the name.
    EXPECT_NE(bundle->LoadAsset<engine::Texture>("Assets/AssetsPackage/UI/icon.png"), nullptr);
    auto prefab = bundle->LoadAsset<engine::Prefab>("Assets/AssetsPackage/UI/Root.prefab");
    ASSERT_NE(prefab, nullptr);
    ASSERT_NE(prefab->root(), nullptr);
    EXPECT_EQ(prefab->root()->name, "Root");
    ASSERT_EQ(prefab->root()->components.size(), 1u);
    EXPECT_EQ(prefab->root()->components[0].type, "Text");
    // Properties are kept as JSON text for the component to read later, not as parsed values.
    EXPECT_EQ(prefab->root()->components[0].properties, R"({"text":"hi"})");
    ASSERT_EQ(prefab->root()->children.size(), 1u);
    EXPECT_FALSE(prefab->root()->children[0].active);
    EXPECT_EQ(bundle->LoadAsset("Assets/AssetsPackage/missing.txt"), nullptr);
    // Lookup is case-sensitive: the same path in lower case finds nothing.
    EXPECT_EQ(bundle->LoadAsset("assets/assetspackage/text/a.txt"), nullptr);
  }
}

TEST(AssetBundle, UnloadKeepsOrDestroysLoadedObjects) {
  Bytes bytes = SampleBundle();
  for (bool unloadAll : {false, true}) {
    auto bundle = AssetBundle::LoadFromMemory(bytes);
    ASSERT_NE(bundle, nullptr);
    auto text = bundle->LoadAsset<engine::TextAsset>("Assets/AssetsPackage/Text/a.txt");
    auto prefab = bundle->LoadAsset<engine::Prefab>("Assets/AssetsPackage/UI/Root.prefab");
    // With false, objects already handed out live on; with true they are destroyed as well. Either
    // way the bundle itself stops serving assets, both a.txt, loaded before, and Big.bytes, which
    // was not.
    bundle->Unload(unloadAll);
    EXPECT_EQ(bundle->LoadAsset("Assets/AssetsPackage/Text/a.txt"), nullptr);
    EXPECT_EQ(bundle->LoadAsset("Assets/AssetsPackage/Big.bytes"), nullptr);
    EXPECT_EQ(text->IsDestroyed(), unloadAll);
    EXPECT_EQ(engine::IsNullAsset(prefab.get()), unloadAll);
    // A destroyed asset can still be read through the pointer held here, but its content is gone:
    // the text is empty and the prefab has no root.
    EXPECT_EQ(text->text(), unloadAll ? "" : "alpha");
    EXPECT_EQ(prefab->root() != nullptr, !unloadAll);
  }
}

TEST(AssetBundle, BuilderOutputIsDeterministic) {
  EXPECT_EQ(SampleBundle(), SampleBundle());
  AssetBundleBuilder reversed;  // insertion order does not matter
  reversed.Add("Assets/AssetsPackage/Big.bytes", std::string(100000, 'x'));
  reversed.Add("Assets/AssetsPackage/UI/Root.prefab", std::string_view(kPrefab));
  reversed.Add("Assets/AssetsPackage/UI/icon.png", Bytes{0x89, 'P', 'N', 'G'});
  reversed.Add("Assets/AssetsPackage/Text/a.txt", std::string_view("alpha"));
  // The whole byte arrays are compared, so names, order, headers and compressed data must all
  // agree.
  EXPECT_EQ(reversed.Build(), SampleBundle());
}

TEST(AssetBundle, UntrustedDataGivesNullAndOneError) {
  Bytes good = SampleBundle();
  // Packs one entry into a well-formed bundle, so a refusal comes from the entry's content and not
  // from the container around it.
  auto with = [](std::string name, std::string text) {
    AssetBundleBuilder b;
    b.Add(std::move(name), std::string_view(text));
    return b.Build();
  };
  // The name is 30 characters long, so the changed byte is at 30 + 30 + 10 = 70. XOR with a
  // non-zero value is sure to change it, whatever it was.
  Bytes flipped = good;
  // Damage the deflated data of the first entry (just after its 30-byte header and name).
  flipped[30 + std::string("Assets/AssetsPackage/Big.bytes").size() + 10] ^= 0x5a;
  struct Case {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"empty", {}},
      {"not a zip", Bytes(200, 0x41)},
      {"cut in the middle", Bytes(good.begin(), good.begin() + good.size() / 2)},
      {"cut before the end record", Bytes(good.begin(), good.end() - 10)},
      {"damaged data", flipped},
      {"bad manifest", with("AssetBundleManifest", "{\"format\":1,\"bundles\":[{\"name\":\"a\"}]}")},
      {"manifest not json", with("AssetBundleManifest", "{{{")},
      {"deep manifest", with("AssetBundleManifest", std::string(100000, '['))},
      {"bad prefab", with("Assets/AssetsPackage/x.prefab", "{\"children\":[]}")},
      {"deep prefab", with("Assets/AssetsPackage/x.prefab", std::string(100000, '['))},
  };
  for (const auto& c : cases) {
    // Each case has its own capture, closed before the checks, because gtest allows one stderr
    // capture at a time and the count must not include earlier cases.
    testing::internal::CaptureStderr();
    auto bundle = AssetBundle::LoadFromMemory(c.bytes, "case.assetbundle");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(bundle, nullptr) << c.what;
    EXPECT_EQ(ErrorLines(err), 1) << c.what << ": " << err;
  }
  testing::internal::CaptureStderr();
  EXPECT_EQ(AssetBundle::LoadFromFile("/nonexistent/x.assetbundle"), nullptr);
  EXPECT_EQ(ErrorLines(testing::internal::GetCapturedStderr()), 1);
}

TEST(AssetBundle, LimitsOnEntriesAndInflatedSize) {
  Bytes good = SampleBundle();
  // limits() gives access to the shared value itself, so this has to be a copy; a reference would
  // follow the changes below.
  AssetBundle::Limits saved = AssetBundle::limits();
  struct Case {
    std::uint64_t entries, bytes;
    bool loads;
  } cases[] = {{4, 200000, true}, {3, 200000, false}, {4, 100000, false}};
  for (const auto& c : cases) {
    AssetBundle::limits() = {c.entries, c.bytes};
    testing::internal::CaptureStderr();
    auto bundle = AssetBundle::LoadFromMemory(good);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(bundle != nullptr, c.loads) << c.entries << " " << c.bytes;
    EXPECT_EQ(ErrorLines(err), c.loads ? 0 : 1);
  }
  // The loop uses EXPECT and no ASSERT, so a failed case still gets here and later tests see the
  // old limits.
  AssetBundle::limits() = saved;
}

}  // namespace

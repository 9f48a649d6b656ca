/*
 * Checks that a manifest built from a list of bundles answers dependency, variant and hash
 * queries, and that it survives a trip through JSON. One small graph serves the query test and the
 * JSON test, while the cycle and the long chains are built where they are used. Create and Parse
 * report failure by returning null and filling the caller's error string, so the failure tests
 * look at both.
 */
#include "engine/assets/AssetBundleManifest.h"

#include <gtest/gtest.h>

namespace {

using engine::AssetBundleManifest;
using engine::Hash128;
using Names = std::vector<std::string>;

// The cast keeps the low eight bits, so 0 to 255 give distinct hashes, while H(257) would equal
// H(1).
Hash128 H(int n) {
  Hash128 h;
  h.bytes[15] = static_cast<std::uint8_t>(n);
  return h;
}

std::shared_ptr<AssetBundleManifest> Sample() {
  // a -> b, d; b -> c; d -> c, e; e -> b (c reached twice, b by two routes)
  std::string error;
  auto m = AssetBundleManifest::Create({{"a", {"b", "d"}, "", H(1)},
                                        {"b", {"c"}, "", H(2)},
                                        {"c", {}, "hd", H(3)},
                                        {"d", {"c", "e"}, "", H(4)},
                                        {"e", {"b"}, "", H(5)}},
                                       &error);
  // ASSERT_NE returns from the enclosing function and so needs a void one. This helper records the
  // failure and still hands the pointer back.
  EXPECT_NE(m, nullptr) << error;
  return m;
}

TEST(AssetBundleManifest, DependencyClosureIsBreadthFirstAndDistinct) {
  auto m = Sample();
  ASSERT_NE(m, nullptr);
  // For "a" the walk takes b and d first, then c from b, then e from d; the second c and the b
  // under e are dropped, giving b, d, c, e. A depth-first walk would give b, c, d, e and fail.
  struct Case {
    const char* bundle;
    Names direct, all;
  } cases[] = {
      {"a", {"b", "d"}, {"b", "d", "c", "e"}}, {"b", {"c"}, {"c"}},      {"c", {}, {}},
      {"d", {"c", "e"}, {"c", "e", "b"}},      {"e", {"b"}, {"b", "c"}}, {"unknown", {}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(m->GetDirectDependencies(c.bundle), c.direct) << c.bundle;
    EXPECT_EQ(m->GetAllDependencies(c.bundle), c.all) << c.bundle;
  }
  EXPECT_EQ(m->GetAllAssetBundles(), (Names{"a", "b", "c", "d", "e"}));
  EXPECT_EQ(m->GetAllAssetBundlesWithVariant(), (Names{"c"}));
  EXPECT_EQ(m->GetAssetBundleHash("d"), H(4));
  EXPECT_EQ(m->GetAssetBundleHash("unknown"), Hash128{});
}

TEST(AssetBundleManifest, CycleNeverListsTheBundleItself) {
  auto m = AssetBundleManifest::Create({{"x", {"y"}, "", H(1)}, {"y", {"x"}, "", H(2)}});
  ASSERT_NE(m, nullptr);
  // From x the walk reaches y and then x again; the starting bundle is left out, so one name
  // remains.
  EXPECT_EQ(m->GetAllDependencies("x"), (Names{"y"}));
  EXPECT_EQ(m->GetAllDependencies("y"), (Names{"x"}));
}

TEST(AssetBundleManifest, LongDependencyChainIsRefusedInsteadOfExhaustingMemory) {
  // b0 -> b1 -> ... -> bN: the closures hold N * (N + 1) / 2 names in all.
  auto chain = [](std::size_t n) {
    std::vector<AssetBundleManifest::BundleInfo> bundles;
    for (std::size_t i = 0; i <= n; ++i) {
      bundles.push_back({"b" + std::to_string(i), {}, "", H(1)});
      // The last bundle gets no dependency, because a name that no bundle declares would make the
      // list invalid for another reason.
      if (i < n) bundles.back().dependencies.push_back("b" + std::to_string(i + 1));
    }
    return bundles;
  };
  std::string error;
  auto ok = AssetBundleManifest::Create(chain(200), &error);
  ASSERT_NE(ok, nullptr) << error;
  EXPECT_EQ(ok->GetAllDependencies("b0").size(), 200u);
  // 200 links need 20100 names in all and pass; 2100 links need 2206050 and are refused, so the
  // limit lies between the two.
  EXPECT_EQ(AssetBundleManifest::Create(chain(2100), &error), nullptr);
  EXPECT_EQ(error, "dependencies reach too many bundles");
}

TEST(AssetBundleManifest, JsonRoundTripsAndRejectsBadDocuments) {
  auto m = Sample();
  std::string json = m->ToJson();
  std::string error;
  auto back = AssetBundleManifest::Parse(json, &error);
  ASSERT_NE(back, nullptr) << error;
  EXPECT_EQ(back->ToJson(), json);
  EXPECT_EQ(back->GetAllDependencies("a"), m->GetAllDependencies("a"));
  EXPECT_EQ(back->GetAssetBundleHash("e"), H(5));

  const char* bad[] = {
      "",
      "[]",
      R"({"format":2,"bundles":[]})",
      R"({"format":1})",
      R"({"format":1,"bundles":[{"name":"a","hash":"00"}]})",
      R"({"format":1,"bundles":[{"name":"a","hash":"0123456789abcdef0123456789abcdeg"}]})",
      R"({"format":1,"bundles":[{"name":"a","hash":"0123456789abcdef0123456789abcdef","dependencies":["b"]}]})",
      R"({"format":1,"bundles":[{"name":"a","hash":"0123456789abcdef0123456789abcdef"},
                                {"name":"a","hash":"0123456789abcdef0123456789abcdef"}]})",
      R"({"format":1,"bundles":[{"name":"a","hash":"0123456789abcdef0123456789abcdef","dependencies":[1]}]})",
  };
  for (const char* text : bad) {
    // Emptied for each document, so that a message left by the one before cannot satisfy the check
    // below.
    error.clear();
    EXPECT_EQ(AssetBundleManifest::Parse(text, &error), nullptr) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
}

TEST(Hash128, IsTheFirstHalfOfSha256) {
  const std::string abc = "abc";
  auto h = Hash128::Compute(std::span(reinterpret_cast<const std::uint8_t*>(abc.data()), abc.size()));
  EXPECT_EQ(h.ToString(), "ba7816bf8f01cfea414140de5dae2223");  // SHA-256("abc"), first 16 bytes
  // Parsing takes upper-case digits too, while ToString writes lower case.
  EXPECT_EQ(Hash128::Parse("BA7816BF8F01CFEA414140DE5DAE2223"), h);
  EXPECT_FALSE(Hash128{}.isValid());
}

}  // namespace

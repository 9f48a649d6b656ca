// Releases into a folder of versions: what each earlier version downloads, hard links for what did not
// change, and refusals that leave the published folders as they were.
#include "tools/veldrin-pack/Release.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "tests/common/TempDir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;
using Names = std::vector<std::string>;

// A small source: two asset bundles and one script; every test changes it a little between releases.
struct Source {
  TempDir dir;
  // The rules make one bundle each of A and B. The script bundle and the asset map come without a
  // rule, so a release of this source has four bundles.
  Source() {
    WriteFile(dir / "rules.txt", "bundle A\nbundle B\n");
    WriteFile(dir / "Assets/AssetsPackage/A/a.txt", "alpha");
    WriteFile(dir / "Assets/AssetsPackage/B/b.txt", std::string(3000, 'b'));
    WriteFile(dir / "Lua/Main.lua", "print('one')\n");
  }
};

// All releases of one test are packed from the same source folder, so editing its files between
// two Publish calls is what makes one version differ from the next.
struct Releases : testing::Test {
  Source source;
  // This must stay above the releases path, which is built from it; members are initialised in the
  // order of their declaration.
  TempDir top;
  // Outside input on the publisher's machine too: a folder name with a space, '#', '%' and non-ASCII.
  fs::path releases = top / "rel eases #1 %41 ä";

  // An empty list of previous versions means that every earlier release is compared. The
  // application version is left alone, so the replies show its default, 1.0.0. Errors come back in
  // the result, and the caller has to check ok.
  veldrin::pack::ReleaseResult Publish(const std::string& version, std::vector<std::string> previous = {},
                                       std::string base = "http://cdn.example/game") {
    veldrin::pack::PackOptions p;
    p.source = source.dir.str();
    p.resVersion = version;
    veldrin::pack::ReleaseOptions o;
    o.releases = releases.string();
    o.previous = std::move(previous);
    o.baseUrl = std::move(base);
    return veldrin::pack::Release(p, o);
  }
  // Expected download sizes are measured from the published files, so the tests hold no byte
  // counts that a change of format would upset.
  std::uint64_t Size(const std::string& version, const std::string& file) {
    return fs::file_size(releases / version / file);
  }
};

// Every file below `root` with its bytes and its last write.
std::map<std::string, std::pair<std::string, fs::file_time_type>> Snapshot(const fs::path& root) {
  std::map<std::string, std::pair<std::string, fs::file_time_type>> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    // The write time reveals a file that was rewritten with the same bytes. Folders are recorded
    // with an empty text, so a leftover folder shows up as well, and their times change when an
    // entry inside is added or removed.
    out[fs::relative(e.path(), root).generic_string()] = {e.is_regular_file() ? ReadFile(e.path()) : "",
                                                          fs::last_write_time(e.path())};
  }
  return out;
}

// The words of the table row that starts with `from`.
std::vector<std::string> Row(const std::string& table, const std::string& from) {
  std::istringstream lines(table);
  for (std::string line; std::getline(lines, line);) {
    // Splitting at blanks makes the comparison independent of how the columns are padded.
    std::istringstream words(line);
    std::vector<std::string> w{std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
    if (!w.empty() && w[0] == from) return w;
  }
  // A missing row gives an empty list, which fails the comparison with the expected words.
  return {};
}

// The releases build on each other: an unchanged source, then a changed script, then one folder
// replaced by another. Each step's expectations count on the versions published before it.
TEST_F(Releases, EachReleaseReportsWhatAPlayerOnAnEarlierOneDownloads) {
  auto first = Publish("1.0.0");
  ASSERT_TRUE(first.ok) << first.error;
  EXPECT_TRUE(first.updates.empty());
  EXPECT_NE(veldrin::pack::ReleaseTable(first).find("no earlier release"), std::string::npos);
  const Names all{"a.assetbundle", "assetsmap_bytes.assetbundle", "b.assetbundle", "lua.assetbundle"};

  // Nothing changed: nothing to fetch but the manifest, and every bundle is the earlier file itself.
  auto same = Publish("1.0.1");
  ASSERT_TRUE(same.ok) << same.error;
  ASSERT_EQ(same.updates.size(), 1u);
  const auto& none = same.updates[0];
  EXPECT_EQ(none.from, "1.0.0");
  EXPECT_EQ(none.changed.size() + none.added.size() + none.removed.size(), 0u);
  // bytes counts bundles alone, while totalBytes also holds what a player fetches besides them.
  // With nothing changed that is still the manifest, which is how the player finds out.
  EXPECT_EQ(none.bytes, 0u);
  EXPECT_EQ(none.kilobytes, 0);
  EXPECT_EQ(none.totalBytes, Size("1.0.1", "AssetBundles"));
  EXPECT_EQ(same.linkedFrom, "1.0.0");
  EXPECT_EQ(same.linked, 4);
  // equivalent is true when both paths lead to the same file on disk, so equal contents in a
  // separate copy would not pass.
  for (const auto& name : all)
    EXPECT_TRUE(fs::equivalent(releases / "1.0.0" / name, releases / "1.0.1" / name)) << name;

  // One changed script: exactly the script bundle, from either earlier version.
  WriteFile(source.dir / "Lua/Main.lua", "print('two')\n");
  auto script = Publish("1.0.2");
  ASSERT_TRUE(script.ok) << script.error;
  ASSERT_EQ(script.updates.size(), 2u);
  const std::uint64_t lua = Size("1.0.2", "lua.assetbundle");
  // Versions 1.0.0 and 1.0.1 hold the same bundles, so a player on either one must get the same
  // download.
  for (const auto& u : script.updates) {
    EXPECT_EQ(u.changed, Names{"lua.assetbundle"}) << u.from;
    EXPECT_TRUE(u.added.empty() && u.removed.empty()) << u.from;
    EXPECT_EQ(u.bytes, lua);
    // Rounded up to whole kilobytes, so even a bundle of a few bytes counts as 1.
    EXPECT_EQ(u.kilobytes, static_cast<std::int64_t>((lua + 1023) / 1024));
    // Once a bundle has changed, the size list is fetched too, in addition to the manifest and the
    // bundle itself.
    EXPECT_EQ(u.totalBytes, Size("1.0.2", "AssetBundles") + Size("1.0.2", "assetbundls_size.bytes") + lua);
    EXPECT_FALSE(u.prompt);
  }
  EXPECT_EQ(script.updates[0].from, "1.0.1");  // newest first
  // A, B and the asset map are unchanged and linked. The map holds paths, not contents, so editing
  // a script leaves it as it was.
  EXPECT_EQ(script.linked, 3);
  // A changed bundle needs a file of its own; sharing one would put the new bytes into the release
  // already published.
  EXPECT_FALSE(fs::equivalent(releases / "1.0.1/lua.assetbundle", releases / "1.0.2/lua.assetbundle"));

  // A removed bundle is listed and never fetched; the new one and the changed map are.
  WriteFile(source.dir / "rules.txt", "bundle A\nbundle C\n");
  fs::remove_all(source.dir / "Assets/AssetsPackage/B");
  WriteFile(source.dir / "Assets/AssetsPackage/C/c.txt", "gamma");
  // Three earlier releases exist by now, but just the one named here may appear in the report.
  auto removed = Publish("1.1.0", {"1.0.0"});
  ASSERT_TRUE(removed.ok) << removed.error;
  ASSERT_EQ(removed.updates.size(), 1u) << "--previous names the one version reported";
  const auto& u = removed.updates[0];
  EXPECT_EQ(u.from, "1.0.0");
  // The map changed because its entry for B gave way to one for C. The script differs because
  // 1.0.0 still has the first text, although it has not been edited since 1.0.2.
  EXPECT_EQ(u.changed, (Names{"assetsmap_bytes.assetbundle", "lua.assetbundle"}));
  EXPECT_EQ(u.added, Names{"c.assetbundle"});
  EXPECT_EQ(u.removed, Names{"b.assetbundle"});
  EXPECT_EQ(u.bytes, Size("1.1.0", "assetsmap_bytes.assetbundle") + Size("1.1.0", "lua.assetbundle") +
                         Size("1.1.0", "c.assetbundle"));

  // release.json and the table say the same.
  rapidjson::Document doc;
  doc.Parse(ReadFile(releases / "1.1.0/release.json").c_str());
  ASSERT_TRUE(doc.IsObject());
  EXPECT_STREQ(doc["res_version"].GetString(), "1.1.0");
  EXPECT_STREQ(doc["res"].GetString(), "http://cdn.example/game/1.1.0/");
  ASSERT_EQ(doc["bundles"].Size(), 4u);
  for (const auto& b : doc["bundles"].GetArray()) {
    const std::string name = b["name"].GetString();
    EXPECT_EQ(b["size"].GetUint64(), Size("1.1.0", name)) << name;
    // A 128-bit hash is written as 32 hexadecimal digits.
    EXPECT_EQ(std::string(b["hash"].GetString()).size(), 32u);
  }
  const auto& j = doc["updates"][0];
  EXPECT_STREQ(j["from"].GetString(), "1.0.0");
  EXPECT_EQ(j["removed"].Size(), 1u);
  EXPECT_STREQ(j["removed"][0].GetString(), "b.assetbundle");
  // Two changed bundles and one added make three to fetch; the removed one costs nothing.
  EXPECT_EQ(j["download"]["bundles"].GetUint(), 3u);
  EXPECT_EQ(j["download"]["bytes"].GetUint64(), u.bytes);
  EXPECT_EQ(j["download"]["kilobytes"].GetInt64(), u.kilobytes);
  EXPECT_EQ(j["download"]["total_bytes"].GetUint64(), u.totalBytes);
  EXPECT_FALSE(j["download"]["prompt"].GetBool());
  // After the version come 2 changed, 1 added, 1 removed and 3 fetched, then the three sizes and
  // the answer to whether the player is prompted.
  EXPECT_EQ(Row(veldrin::pack::ReleaseTable(removed), "1.0.0"),
            (Names{"1.0.0", "2", "1", "1", "3", std::to_string(u.bytes), std::to_string(u.kilobytes),
                   std::to_string(u.totalBytes), "no"}));
  EXPECT_EQ(ReadFile(releases / "1.1.0/update_reply.json"),
            R"({"app_version":"1.0.0","res_version":"1.1.0","res":"http://cdn.example/game/1.1.0/","is_open":1})"
            "\n");
}

// Hard links cannot cross file systems, so an earlier release kept on another one forces the copy.
// The new release must otherwise come out the same.
TEST_F(Releases, UnchangedBundlesAreCopiedWhereNoHardLinkCanBeMade) {
  // An earlier release on another file system (its folder a symbolic link there) cannot be linked to.
  const fs::path other = fs::path("/dev/shm") / ("veldrin-release-" + top.path().filename().string());
  struct stat shm {
  }, here{};
  // Equal device numbers mean one file system, where linking would succeed and the case could not
  // be shown.
  if (::stat("/dev/shm", &shm) != 0 || ::stat(top.str().c_str(), &here) != 0 || shm.st_dev == here.st_dev)
    GTEST_SKIP() << "no second file system at /dev/shm";
  // The folder lies outside the temporary one, so nothing else would delete it. The destructor
  // also runs when an ASSERT leaves the test early, and removing a path that does not exist is no
  // error.
  struct Remove {
    fs::path path;
    ~Remove() { fs::remove_all(path); }
  } removeOther{other};
  ASSERT_TRUE(Publish("1.0.0").ok);
  // The release is copied over and its folder replaced by a link to the copy. The path stays the
  // same for the publisher, while the files behind it are on the other device.
  fs::copy(releases / "1.0.0", other, fs::copy_options::recursive);
  fs::remove_all(releases / "1.0.0");
  fs::create_directory_symlink(other, releases / "1.0.0");

  auto r = Publish("1.0.1");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.linked, 0);
  EXPECT_EQ(r.copied, 4);
  EXPECT_NE(veldrin::pack::ReleaseTable(r).find("0 hard-linked, 4 copied"), std::string::npos)
      << veldrin::pack::ReleaseTable(r);
  for (const auto& b : r.bundles) {
    // A count of one means that no other name shares the file, so it is a real copy.
    EXPECT_EQ(fs::hard_link_count(releases / "1.0.1" / b.name), 1u) << b.name;
    EXPECT_EQ(ReadFile(releases / "1.0.1" / b.name), ReadFile(other / b.name)) << b.name;
  }
  ASSERT_EQ(r.updates.size(), 1u);
  // How the files got there must not matter to players: the bundles are equal, so there are none
  // to download.
  EXPECT_EQ(r.updates[0].bytes, 0u);
}

TEST_F(Releases, ARefusedReleaseLeavesEveryPublishedFolderAsItWas) {
  ASSERT_TRUE(Publish("1.0.0").ok);
  ASSERT_TRUE(Publish("1.0.1").ok);
  // Taken once, before all the refusals, and compared once at the end, so a change left behind by
  // any of them is caught.
  const auto before = Snapshot(releases);
  // With a changed script, a release that was wrongly let through would write different bytes and
  // show up in the snapshot.
  WriteFile(source.dir / "Lua/Main.lua", "print('changed')\n");
  // Each row spoils one input: the version, the list of previous versions or the base URL. The
  // rows for the latter two use 1.0.2, which would be a good next version, so the version cannot
  // be the reason for the refusal.
  struct Case {
    std::string version;
    std::vector<std::string> previous;
    std::string base;
    const char* expect;
  } cases[] = {
      {"1.0.1", {}, "http://cdn/", "exists: a published version is never rewritten"},
      {"1.0.0", {}, "http://cdn/", "exists"},
      {"0.9.0", {}, "http://cdn/", "not newer than the release 1.0.1"},
      {"1.0.1.5", {}, "http://cdn/", "not newer than the release 1.0.1"},  // the client ignores a fourth number
      {"1.0", {}, "http://cdn/", "names the release folder"},
      {"../1.0.2", {}, "http://cdn/", "names the release folder"},
      {"1.0.2/x", {}, "http://cdn/", "names the release folder"},
      {" 1.0.2", {}, "http://cdn/", "names the release folder"},
      {"1.0.2", {"0.0.1"}, "http://cdn/", "no release 0.0.1"},
      {"1.0.2", {"1.0.0/.."}, "http://cdn/", "no plain version"},
      {"1.0.2", {}, "ftp://cdn/", "http://, https:// or file://"},
      {"1.0.2", {}, "http://cdn/a b/", "percent-encode"},
  };
  for (const auto& c : cases) {
    auto r = Publish(c.version, c.previous, c.base);
    EXPECT_FALSE(r.ok) << c.version;
    EXPECT_NE(r.error.find(c.expect), std::string::npos) << c.version << ": " << r.error;
    EXPECT_EQ(r.error.find('\n'), std::string::npos);
  }
  // A source that does not pack leaves no folder either, not even a hidden one.
  WriteFile(source.dir / "Assets/AssetsPackage/Z/z.txt", "no rule covers me");
  // Version and address are acceptable here, so this refusal comes from packing itself, later than
  // those in the table.
  auto bad = Publish("1.0.2");
  EXPECT_FALSE(bad.ok);
  EXPECT_NE(bad.error.find("covered by no rule"), std::string::npos) << bad.error;
  EXPECT_EQ(Snapshot(releases), before);
}

}  // namespace

/*
 * Builds a whole resource version in memory and writes it out as the last step. Pack drives it:
 * the rules decide a bundle for the package files, encoded scripts join the same Layout, and
 * bundles, path map and manifest are then built from that Layout. The order matters, because
 * dependencies are looked up in the finished Layout and the manifest hashes the finished bundle
 * bytes. Helpers report trouble by throwing Failure, which Pack turns into the error text of its
 * result.
 */
#include "tools/veldrin-pack/Packer.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

#include "VeldrinSettings.h"
#include "engine/assets/AssetBundleBuilder.h"
#include "engine/assets/AssetBundleManifest.h"
#include "engine/assets/Hash128.h"
#include "engine/assets/JsonGuard.h"
#include "engine/assets/Prefab.h"
#include "framework/AssetBundles/AssetBundleConfig.h"
#include "framework/AssetBundles/AssetBundleUtility.h"
#include "framework/AssetBundles/CoreUtility.h"
#include "framework/Common/Utf8.h"

namespace fs = std::filesystem;

namespace veldrin::pack {

namespace {

using AssetBundles::AssetBundleUtility;
using Bytes = std::vector<std::uint8_t>;

// The tool fills these two bundles itself. AssignBundles refuses package files that would land in
// them, so scripts and the path map stay apart from assets.
constexpr const char* kLuaBundle = "lua.assetbundle";
constexpr const char* kMapBundle = "assetsmap_bytes.assetbundle";

// Thrown by the helpers with a complete message. It does not derive from std::exception, so Pack
// needs a catch clause of its own for it.
struct Failure {
  std::string text;
};

Bytes ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) throw Failure{"cannot read " + p.string()};
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Creates the parent folders first, because a bundle name may hold "/" and then stands for a file
// in a subfolder. An existing file is replaced.
void WriteAll(const fs::path& p, const Bytes& bytes) {
  if (p.has_parent_path()) fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw Failure{"cannot write " + p.string()};
}

void WriteText(const fs::path& p, const std::string& text) { WriteAll(p, Bytes(text.begin(), text.end())); }

// Regular files below `root`, as sorted "/"-separated relative paths; names starting with "." skipped.
std::vector<std::string> ListFiles(const fs::path& root) {
  std::vector<std::string> out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    // A dot folder is pruned with its whole subtree. Skipping just its own entry would still list
    // what lies below, since a file such as ".cache/a.png" has a harmless looking name of its own.
    if (it->path().filename().string().starts_with(".")) {
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file()) out.push_back(fs::relative(it->path(), root).generic_string());
  }
  // Directory iteration has no specified order. Sorting makes the first offending file named in an
  // error the same from run to run.
  std::sort(out.begin(), out.end());
  return out;
}

struct Rule {
  std::string path;    // package path; a folder ends in "/"
  std::string bundle;  // empty: derived
  std::string variant;
  bool each = false;
  // Counted from 1 over all lines, blank and comment lines included, and kept for errors that show
  // up after parsing.
  int line = 0;
};

// Parses one rule per line and stops at the first bad one, with file name and line number in the
// message. Words are split at white space, so a path in a rule cannot hold a space, nor a "#",
// which cuts the line wherever it stands.
std::vector<Rule> ReadRules(const fs::path& file, const fs::path& packageRoot) {
  std::ifstream in(file);
  if (!in) throw Failure{"cannot read the rules file " + file.string()};
  std::vector<Rule> rules;
  std::string text;
  for (int n = 1; std::getline(in, text); ++n) {
    auto hash = text.find('#');
    if (hash != std::string::npos) text.resize(hash);
    std::istringstream words(text);
    std::vector<std::string> w{std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
    if (w.empty()) continue;
    auto bad = [&](const std::string& why) { return Failure{file.string() + ":" + std::to_string(n) + ": " + why}; };
    Rule r;
    r.line = n;
    bool ok = w.size() >= 2 && (w[0] == "bundle" || w[0] == "each");
    r.each = w[0] == "each";
    // Options come in keyword and value pairs from the third word on. A keyword without a value,
    // an unknown one, a repeated one, or "as" in an "each" rule falls through to the last branch;
    // the emptiness tests are what detect the repetition.
    for (std::size_t i = 2; ok && i < w.size(); i += 2) {
      const bool hasValue = i + 1 < w.size();
      if (hasValue && w[i] == "as" && !r.each && r.bundle.empty()) {
        r.bundle = w[i + 1];
      } else if (hasValue && w[i] == "variant" && r.variant.empty()) {
        r.variant = w[i + 1];
      } else {
        ok = false;
      }
    }
    if (!ok) throw bad("expected \"bundle PATH [as NAME] [variant V]\" or \"each FOLDER [variant V]\"");
    r.path = w[1];
    if (!AssetBundleUtility::IsSafeRelativeName(r.path)) throw bad("unsafe path " + r.path);
    std::error_code ec;
    // AssignBundles tells a folder rule from a file rule by the final slash, so an existing folder
    // gets one here if it was left out. With it, "UI" becomes "UI/" and covers "UI/a.prefab" but
    // not "UIOld/a.prefab".
    if (!r.path.ends_with("/") && fs::is_directory(packageRoot / r.path, ec)) r.path += "/";
    if (r.each && !r.path.ends_with("/")) throw bad("\"each\" needs a folder");
    // Just a name given with "as" is checked here, since it becomes a path below the output
    // folder. An empty one is derived later, in AssignBundles.
    if (!r.bundle.empty()) {
      if (!r.bundle.ends_with(AssetBundles::AssetBundleConfig::AssetBundleSuffix) ||
          !AssetBundleUtility::IsSafeRelativeName(r.bundle) || r.bundle != veldrin::ToLowerUtf8(r.bundle) ||
          r.bundle.find(' ') != std::string::npos)
        throw bad("bundle name must be lower case, end in .assetbundle and stay inside the output folder");
    }
    rules.push_back(std::move(r));
  }
  return rules;
}

// Every string value in a JSON tree.
void CollectStrings(const rapidjson::Value& v, std::set<std::string>& out) {
  // Member names are passed over and values are gathered at any depth: {"a": "x", "b": ["y"]}
  // yields x and y. The set folds duplicates.
  if (v.IsString()) {
    out.emplace(v.GetString(), v.GetStringLength());
  } else if (v.IsArray()) {
    for (const auto& e : v.GetArray()) CollectStrings(e, out);
  } else if (v.IsObject()) {
    for (const auto& m : v.GetObject()) CollectStrings(m.value, out);
  }
}

}  // namespace

namespace {

// Which bundle each package file goes into, by the longest rule path that covers it.
struct Layout {
  // Ordered containers fix the order in which bundles and their assets are built and listed, which
  // repeatable output relies on.
  std::map<std::string, std::set<std::string>> bundles;  // bundle name -> package paths
  std::map<std::string, std::string> bundleOf;           // package path -> bundle name
  std::map<std::string, std::string> variantOf;          // bundle name -> variant
};

// Gives each listed file exactly one bundle or throws. Several rules may lead to the same bundle
// name, and their files are then pooled.
Layout AssignBundles(const fs::path& packageRoot, const std::vector<Rule>& rules) {
  Layout layout;
  for (const auto& file : ListFiles(packageRoot)) {
    // AddScripts and BuildMapBundle produce entries under these paths, so a source file there
    // would collide with a generated one.
    if (file == AssetBundles::AssetBundleConfig::AssetsPathMapFileName || file.starts_with("Lua/"))
      throw Failure{"Assets/AssetsPackage/" + file + " is generated by the pack tool; remove it from the source"};
    const Rule* best = nullptr;
    for (const auto& r : rules) {
      bool match = r.path.ends_with("/") ? file.starts_with(r.path) : file == r.path;
      // The longest path wins whatever the order of the rules: "UI/Login/a.prefab" goes by
      // "UI/Login/" (9 characters) rather than "UI/" (3). Two covering paths of equal length are
      // the same path, and then the earlier rule stays.
      if (match && (!best || r.path.size() > best->path.size())) best = &r;
    }
    if (!best) throw Failure{"Assets/AssetsPackage/" + file + " is covered by no rule"};
    std::string name = best->bundle;
    if (name.empty()) {
      // An "each" rule derives the name from the file, giving one bundle per file. A "bundle" rule
      // derives it from its own path, so all files it takes share one name.
      std::string base = best->each ? file : best->path;
      if (base.ends_with("/")) base.pop_back();
      name = AssetBundleUtility::AssetBundlePathToAssetBundleName(base);
    }
    // Tested after the derivation, so a derived name that hits a reserved one is refused just like
    // a written one.
    if (name == kLuaBundle || name == kMapBundle)
      throw Failure{"rule at line " + std::to_string(best->line) + " names the reserved bundle " + name};
    layout.bundles[name].insert(file);
    layout.bundleOf[file] = name;
    if (!best->variant.empty()) {
      // emplace leaves an existing entry alone, which exposes a second rule asking for another
      // variant of the same bundle. A rule without a variant does not take part in this check.
      auto [it, fresh] = layout.variantOf.emplace(name, best->variant);
      if (!fresh && it->second != best->variant) throw Failure{"bundle " + name + " has two variants"};
    }
  }
  return layout;
}

// Scripts: hashed names, encoded bytes, all in the script bundle. Answers stored name -> bytes.
std::map<std::string, Bytes> AddScripts(const fs::path& scripts, const std::string& key, const std::string& salt,
                                        Layout& layout) {
  std::map<std::string, Bytes> entries;
  std::error_code ec;
  // A missing scripts folder means no entries and no script bundle, not an error.
  if (!fs::is_directory(scripts, ec)) return entries;
  for (const auto& file : ListFiles(scripts)) {
    if (!file.ends_with(".lua")) continue;
    std::string stored = "Lua/" + CoreLib::CoreUtility::pathMapper(file, salt) + ".bytes";
    Bytes plain = ReadAll(scripts / file);
    auto enc = CoreLib::CoreUtility::coreEncode(plain, key);
    entries[stored] = Bytes(enc.begin(), enc.end());
    // Registering the stored name in the Layout is what gets the script into BuildBundles and the
    // path map. The caller must therefore run this before either of them.
    layout.bundles[kLuaBundle].insert(stored);
    layout.bundleOf[stored] = kLuaBundle;
  }
  return entries;
}

// Bundle files and their dependencies (string values of prefabs naming assets of other bundles).
void BuildBundles(const Layout& layout, const fs::path& packageRoot, const std::map<std::string, Bytes>& scriptEntries,
                  std::map<std::string, Bytes>& files, std::map<std::string, std::set<std::string>>& deps) {
  // Fills `files` with the built bytes and `deps` with direct dependencies. A bundle that needs no
  // other gets no entry in `deps`.
  for (const auto& [name, paths] : layout.bundles) {
    engine::AssetBundleBuilder builder;
    for (const auto& path : paths) {
      // Script paths in the Layout are stored names that do not exist on disk, so their bytes come
      // from the entries AddScripts prepared.
      Bytes bytes = name == kLuaBundle ? scriptEntries.at(path) : ReadAll(packageRoot / path);
      if (path.ends_with(".prefab")) {
        std::string_view json(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        std::string why;
        // The engine's own parser has to accept the prefab before its raw strings are scanned, so
        // a broken one stops the pack here.
        if (!engine::Prefab::Parse(path, json, &why)) throw Failure{"bad prefab " + path + ": " + why};
        rapidjson::Document doc;
        doc.Parse(json.data(), json.size());
        std::set<std::string> strings;
        CollectStrings(doc, strings);
        for (const auto& s : strings) {
          auto it = layout.bundleOf.find(s);
          // The string must equal a package path as a whole; one that merely contains a path does
          // not count. Assets of the same bundle are left out, so a bundle does not depend on
          // itself.
          if (it != layout.bundleOf.end() && it->second != name) deps[name].insert(it->second);
        }
      }
      // `json` is a view into `bytes`, so the move has to come after the prefab scan.
      builder.Add(AssetBundleUtility::PackagePathToAssetsPath(path), std::move(bytes));
    }
    std::string why;
    files[name] = builder.Build(&why);
    if (files[name].empty()) throw Failure{"cannot build " + name + ": " + why};
  }
}

// The asset path map ("bundle,path" lines), in a bundle of its own.
Bytes BuildMapBundle(const Layout& layout) {
  std::string map;
  // Scripts are listed too, as they are part of the Layout. The map bundle is not, because Pack
  // adds it to the files and not to the Layout.
  for (const auto& [name, paths] : layout.bundles) {
    for (const auto& path : paths) map += name + "," + path + "\n";
  }
  engine::AssetBundleBuilder builder;
  builder.Add(AssetBundleUtility::PackagePathToAssetsPath(AssetBundles::AssetBundleConfig::AssetsPathMapFileName),
              std::string_view(map));
  return builder.Build();
}

// The manifest bundle: every bundle, sorted by name, with direct dependencies, hashes and variants.
Bytes BuildManifestBundle(const std::map<std::string, Bytes>& files, std::map<std::string, std::set<std::string>>& deps,
                          const std::map<std::string, std::string>& variantOf) {
  std::vector<engine::AssetBundleManifest::BundleInfo> infos;
  for (const auto& [name, bytes] : files) {
    engine::AssetBundleManifest::BundleInfo info;
    info.name = name;
    // Indexing creates an empty set for a bundle without dependencies, which is why `deps` is
    // taken by non-const reference.
    info.dependencies.assign(deps[name].begin(), deps[name].end());
    info.hash = engine::Hash128::Compute(bytes);
    if (auto v = variantOf.find(name); v != variantOf.end()) info.variant = v->second;
    infos.push_back(std::move(info));
  }
  std::string why;
  auto manifest = engine::AssetBundleManifest::Create(std::move(infos), &why);
  if (!manifest) throw Failure{"bad manifest: " + why};
  engine::AssetBundleBuilder manifestBuilder;
  manifestBuilder.Add(std::string(engine::AssetBundleManifest::kAssetName), std::string_view(manifest->ToJson()));
  return manifestBuilder.Build();
}

// Writes the bundles, the manifest, the size list and the version files; names the bundles in `result`.
void WriteOutput(const PackOptions& o, const std::map<std::string, Bytes>& files, const Bytes& manifestBytes,
                 PackResult& result) {
  const fs::path out(o.out);
  std::string sizes;
  for (const auto& [name, bytes] : files) {
    WriteAll(out / name, bytes);
    // Kilobytes are rounded up: 1 and 1024 bytes both give 1, 1025 bytes give 2.
    sizes += name + "," + std::to_string((bytes.size() + 1023) / 1024) + "\n";
    result.bundles.push_back(name);
  }
  // Written outside the loop, so the manifest bundle appears neither in the size list nor in
  // result.bundles.
  WriteAll(out / AssetBundles::AssetBundleConfig::AssetBundlesFolderName, manifestBytes);
  WriteText(out / "assetbundls_size.bytes", sizes);
  WriteText(out / "app_version.bytes", o.appVersion);
  WriteText(out / "res_version.bytes", o.resVersion);
  WriteText(out / "channel_name.bytes", o.channel);
}

}  // namespace

PackResult Pack(const PackOptions& o) {
  PackResult result;
  try {
    const fs::path source(o.source);
    const fs::path packageRoot = source / "Assets" / "AssetsPackage";
    const fs::path rulesFile = o.rules.empty() ? source / "rules.txt" : fs::path(o.rules);
    const fs::path scripts = o.scripts.empty() ? source / "Lua" : fs::path(o.scripts);
    const std::string key = o.scriptKey.empty() ? veldrin::settings::kScriptKey : o.scriptKey;
    const std::string salt = o.scriptSalt.empty() ? veldrin::settings::kScriptSalt : o.scriptSalt;
    if (o.out.empty()) throw Failure{"no output folder"};
    std::error_code ec;
    if (!fs::is_directory(packageRoot, ec)) throw Failure{"no folder " + packageRoot.string()};

    Layout layout = AssignBundles(packageRoot, ReadRules(rulesFile, packageRoot));
    const std::map<std::string, Bytes> scriptEntries = AddScripts(scripts, key, salt, layout);
    std::map<std::string, Bytes> files;  // bundle name -> file bytes
    std::map<std::string, std::set<std::string>> deps;
    BuildBundles(layout, packageRoot, scriptEntries, files, deps);
    // Has to precede the manifest, which lists and hashes what is in `files` at that moment.
    files[kMapBundle] = BuildMapBundle(layout);
    const Bytes manifestBytes = BuildManifestBundle(files, deps, layout.variantOf);
    WriteOutput(o, files, manifestBytes, result);
    result.ok = true;
  } catch (const Failure& f) {
    result.error = f.text;
  } catch (const std::exception& e) {
    // Standard library errors end here, such as a folder that cannot be iterated.
    result.error = e.what();
  }
  return result;
}

// Describes by hand what ReadRules and AssignBundles do, so a change to the syntax or to the
// choice of rule needs a change here too.
const char* RulesHelp() {
  return "Rules file (default SOURCE/rules.txt), one rule per line, '#' starts a comment:\n"
         "  bundle PATH [as NAME] [variant V]\n"
         "                          the file PATH, or every file below the folder PATH, goes into one bundle;\n"
         "                          NAME defaults to the bundle name derived from PATH (spaces removed,\n"
         "                          '.' -> '_', '.assetbundle' appended, lower case); V is the variant the\n"
         "                          manifest records for it (none by default)\n"
         "  each FOLDER [variant V] every file below FOLDER is a bundle of its own, named after its path\n"
         "PATH and FOLDER are package paths (relative to SOURCE/Assets/AssetsPackage/). A file goes by the\n"
         "longest rule path that covers it; a file covered by no rule is an error. The bundles\n"
         "lua.assetbundle and assetsmap_bytes.assetbundle are made by the tool and cannot be named.\n"
         "A bundle depends on every other bundle that holds an asset whose package path appears as a string\n"
         "value in one of its prefabs.\n";
}

}  // namespace veldrin::pack

// veldrin-pack: builds one resource version (bundles, manifest, asset path map, script bundle, version
// files, size list) from a source folder, into a folder or as a release of its own.
#include <cstdio>
#include <exception>

#include <CLI/CLI.hpp>

#include <iostream>

#include "tools/veldrin-pack/Packer.h"
#include "tools/veldrin-pack/Release.h"

// Holds the whole run and returns the exit status: 0 when the version was written or the help
// shown, 1 when packing or releasing failed, 2 when no target was named. Exceptions may leave it,
// because main turns them into a message and status 1.
static int Main(int argc, char** argv) {
  std::string description =
      "veldrin-pack: builds one resource version from a source folder.\n\n"
      "Input: assets under SOURCE/Assets/AssetsPackage/, Lua scripts under the scripts folder (default\n"
      "SOURCE/Lua), and a rules file that puts folders or files into bundles.\n\n"
      "Output, in OUT: every bundle under its bundle name ('/' makes subfolders); the manifest bundle\n"
      "\"AssetBundles\" (asset \"AssetBundleManifest\": bundle names, direct dependencies, variants, the\n"
      "first 16 bytes of the SHA-256 of each bundle file); the asset path map bundle\n"
      "assetsmap_bytes.assetbundle (text asset AssetsMap.bytes: one \"bundle,package path\" line per asset);\n"
      "the script bundle lua.assetbundle (script P stored as \"Lua/\" + MD5-hex(P + salt) + \".bytes\",\n"
      "XXTEA-encoded with the script key); \"app_version.bytes\", \"res_version.bytes\",\n"
      "\"channel_name.bytes\"; and \"assetbundls_size.bytes\" (\"bundle,kilobytes\" per line, rounded up).\n"
      "The same input gives the same bytes (fixed time stamps, sorted entries). Formats: doc/.\n\n"
      "With --release RELEASES instead of --out, the version is published into RELEASES/RES-VERSION/, a\n"
      "folder that is never written again (refused when it exists; RES-VERSION must be digits and dots,\n"
      "newer than every release in RELEASES). Bundles unchanged since the newest earlier release are hard\n"
      "links to its files (copies where the file system has none). The folder also gets release.json (every\n"
      "bundle with size and hash; per earlier release, or per --previous VERSION, the changed, added and\n"
      "removed bundles and what a player on it downloads) and update_reply.json (the update query's reply,\n"
      "\"res\" = BASE-URL + RES-VERSION + \"/\"); the same report is printed as a table. doc/releases.md.\n\n";
  // The rules help must be joined on before the App is built, since the App takes its own copy of
  // the text.
  description += veldrin::pack::RulesHelp();
  CLI::App app{description};
  // CLI11 keeps references to the fields of o and release and writes into them while parsing, so
  // both must outlive the parse. A field whose option is not given keeps its initial value.
  veldrin::pack::PackOptions o;
  app.add_option("--source", o.source, "source folder (holds Assets/AssetsPackage/)")->required();
  veldrin::pack::ReleaseOptions release;
  auto* out = app.add_option("--out", o.out, "output folder (created when missing; files are overwritten)");
  auto* releases =
      app.add_option("--release", release.releases, "publish into RELEASES/RES-VERSION/ (created when missing)");
  // Giving both targets is a parse error, so below at most one of them was named on the command
  // line.
  out->excludes(releases);
  app.add_option("--previous", release.previous, "earlier releases to report on (default: every one in RELEASES)")
      ->needs(releases);
  auto* base = app.add_option("--base-url", release.baseUrl, "address at which RELEASES is served (with --release)")
                   ->needs(releases);
  // Together with the needs() on --base-url this ties the two both ways: neither is accepted
  // without the other. --previous depends on --release, but --release does not demand it.
  releases->needs(base);
  app.add_option("--rules", o.rules, "rules file (default SOURCE/rules.txt)");
  app.add_option("--scripts", o.scripts, "Lua scripts folder (default SOURCE/Lua)");
  // capture_default_str reads the field at this moment to show it in the help, so the default must
  // already stand in PackOptions.
  app.add_option("--app-version", o.appVersion, "text of app_version.bytes")->capture_default_str();
  app.add_option("--res-version", o.resVersion, "text of res_version.bytes")->capture_default_str();
  app.add_option("--channel", o.channel, "text of channel_name.bytes")->capture_default_str();
  // The key and the salt leave out capture_default_str, so the help names their default in words
  // and does not print the value.
  app.add_option("--script-key", o.scriptKey, "XXTEA key of the scripts (default: the build setting)");
  app.add_option("--script-salt", o.scriptSalt, "salt of the script names (default: the build setting)");
  // The macro returns from this function on a parse error, and also after --help, with the status
  // CLI11 chooses.
  CLI11_PARSE(app, argc, argv);
  // Neither option can be marked required, since either one will do, so the case of none is tested
  // by hand. An empty value counts as not given.
  if (o.out.empty() && release.releases.empty()) {
    std::cerr << "veldrin-pack: --out or --release is required\n";
    return 2;
  }

  if (!release.releases.empty()) {
    auto released = veldrin::pack::Release(o, release);
    if (!released.ok) {
      std::cerr << "veldrin-pack: " << released.error << "\n";
      return 1;
    }
    std::cout << veldrin::pack::ReleaseTable(released);
    return 0;
  }
  auto result = veldrin::pack::Pack(o);
  if (!result.ok) {
    std::cerr << "veldrin-pack: " << result.error << "\n";
    return 1;
  }
  // Errors go to stderr and results to stdout, so a script can capture the result alone.
  std::cout << "veldrin-pack: " << result.bundles.size() << " bundles written to " << o.out << "\n";
  return 0;
}

// What no step above turns into a message of its own ends the tool with status 1 and its text, never
// with std::terminate.
int main(int argc, char** argv) {
  try {
    return Main(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "veldrin-pack: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "veldrin-pack: an unexpected error\n");
  }
  // Reached from both handlers only, as a normal run returns inside the try block.
  return 1;
}

// veldrin-pack: builds one resource version (bundles, manifest, asset path map, script bundle, version
// files, size list) from a source folder.
#include <CLI/CLI.hpp>

#include <iostream>

#include "tools/veldrin-pack/Packer.h"

// The exit code is CLI11's own when parsing stops the run, 1 when Pack fails, with its one-line
// error on stderr, and 0 after a full build.
int main(int argc, char** argv) {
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
      "The same input gives the same bytes (fixed time stamps, sorted entries). Formats: doc/.\n\n";
  // The grammar text comes from the packer, so the help needs no second copy of it here.
  description += veldrin::pack::RulesHelp();
  CLI::App app{description};
  // CLI11 binds the options to these fields by reference and writes them during the parse, so this
  // object must be declared before the options and outlive the parse.
  veldrin::pack::PackOptions o;
  app.add_option("--source", o.source, "source folder (holds Assets/AssetsPackage/)")->required();
  app.add_option("--out", o.out, "output folder (created when missing; files are overwritten)")->required();
  // No default is filled in here: when the option is left out the field stays as PackOptions set
  // it, and resolving SOURCE/rules.txt is left to Pack.
  app.add_option("--rules", o.rules, "rules file (default SOURCE/rules.txt)");
  app.add_option("--scripts", o.scripts, "Lua scripts folder (default SOURCE/Lua)");
  // The help shows the value the field holds at this call, so "1.0.0" is printed from the
  // PackOptions initialiser and stays right if that changes.
  app.add_option("--app-version", o.appVersion, "text of app_version.bytes")->capture_default_str();
  app.add_option("--res-version", o.resVersion, "text of res_version.bytes")->capture_default_str();
  app.add_option("--channel", o.channel, "text of channel_name.bytes")->capture_default_str();
  app.add_option("--script-key", o.scriptKey, "XXTEA key of the scripts (default: the build setting)");
  app.add_option("--script-salt", o.scriptSalt, "salt of the script names (default: the build setting)");
  // The macro returns from main on --help or a bad command line, so Pack runs only with both
  // required folders given.
  CLI11_PARSE(app, argc, argv);

  auto result = veldrin::pack::Pack(o);
  if (!result.ok) {
    std::cerr << "veldrin-pack: " << result.error << "\n";
    return 1;
  }
  std::cout << "veldrin-pack: " << result.bundles.size() << " bundles written to " << o.out << "\n";
  return 0;
}

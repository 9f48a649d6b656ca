// Packer: builds one resource version from a source folder, the work behind veldrin-pack.
// Input: assets under <source>/Assets/AssetsPackage/, Lua scripts under the scripts folder, and a rules
// file that puts folders or files into bundles (grammar in RulesHelp()). Output, in the out folder: one
// file per bundle (under its bundle name, "/" making subfolders), the manifest bundle "AssetBundles",
// the asset path map bundle assetsmap_bytes.assetbundle, the script bundle lua.assetbundle (each script
// stored as "Lua/" + pathMapper(script path) + ".bytes", XXTEA-encoded), "app_version.bytes",
// "res_version.bytes", "channel_name.bytes" and the size list "assetbundls_size.bytes" (kilobytes).
// Formats: doc/bundle.md, doc/manifest.md, doc/assets-map.md, doc/size-list.md.
// The same input always gives the same bytes. Pack answers ok=false with a one-line error and may have
// written some files. Any thread (no shared state).
#pragma once

#include <string>
#include <vector>

namespace veldrin::pack {

struct PackOptions {
  std::string source;   // folder holding Assets/AssetsPackage/
  std::string rules;    // rules file; default <source>/rules.txt
  std::string scripts;  // Lua scripts folder; default <source>/Lua (may be missing: no scripts)
  std::string out;      // output folder, created when missing
  std::string appVersion = "1.0.0";
  std::string resVersion = "1.0.0";
  std::string channel = "NativeLocal";  // a channel type name
  std::string scriptKey;                // default: the build setting
  std::string scriptSalt;               // default: the build setting
};

struct PackResult {
  bool ok = false;
  std::string error;
  std::vector<std::string> bundles;  // bundle names in manifest order
};

PackResult Pack(const PackOptions& options);

// The rules file grammar, for --help.
const char* RulesHelp();

}  // namespace veldrin::pack

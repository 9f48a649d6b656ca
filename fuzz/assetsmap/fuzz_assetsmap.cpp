// Feeds arbitrary text to the asset path map reader and checks that the three tables agree.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/core/Console.h"
#include "framework/AssetBundles/AssetsPathMapping.h"
#include "framework/Common/Logger.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static bool quiet = (engine::Console::set_printing(false), true);
  (void)quiet;
  AssetBundles::AssetsPathMapping map;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  map.Initialize(text);
  std::string bundle, asset;
  // Every line's package path maps back to a bundle whose list holds it.
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    std::size_t c1 = line.find(',');
    if (c1 == std::string_view::npos) continue;
    std::size_t c2 = line.find(',', c1 + 1);
    std::string_view path = line.substr(c1 + 1, c2 == std::string_view::npos ? std::string_view::npos : c2 - c1 - 1);
    if (!path.empty() && path.back() == '\r' && c2 == std::string_view::npos && end < text.size())
      path.remove_suffix(1);
    if (!map.MapAssetPath(path, bundle, asset)) abort();
    if (map.GetAssetBundleName(path) != bundle || asset != path) abort();
    const auto& list = map.GetAllAssetNames(bundle);
    bool found = false;
    for (const auto& p : list) found = found || p == path;
    if (!found) abort();
  }
  Logger::ResetReportState();
  return 0;
}

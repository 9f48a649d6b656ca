// Opens arbitrary bytes as a bundle and reads every asset it claims to hold.
#include <cstdint>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/TextAsset.h"
#include "engine/core/Console.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The static's initializer runs on the first input only, so printing is off and the limits are
  // set before the first load.
  static bool setup = [] {
    engine::Console::set_printing(false);
    engine::AssetBundle::limits() = {4096, 64u << 20};
    return true;
  }();
  (void)setup;
  auto bundle = engine::AssetBundle::LoadFromMemory(std::span(data, size), "fuzz");
  if (!bundle) return 0;
  for (const auto& name : bundle->GetAllAssetNames()) {
    auto asset = bundle->LoadAsset(name);
    // The cast yields null for a null asset or another type, so only text assets are read.
    if (auto text = std::dynamic_pointer_cast<engine::TextAsset>(asset)) (void)text->text().size();
  }
  bundle->Unload(true);
  return 0;
}

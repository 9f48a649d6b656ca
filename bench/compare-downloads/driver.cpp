// Downloads BASE_URL + "f<i>.bin" for i in [0, COUNT) through AssetBundleManager plain requests, stepping
// frames without a cap, and prints "ours: <seconds> s <bytes> bytes". Exit status 1 when a download fails.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/Console.h"
#include "engine/core/Player.h"
#include "framework/AssetBundles/AssetBundleManager.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: compare_downloads_driver BASE_URL COUNT\n");
    return 2;
  }
  const std::string base = argv[1];
  const int count = std::stoi(argv[2]);
  engine::Player player;
  auto* mgr = AssetBundles::AssetBundleManager::Instance();
  const auto start = std::chrono::steady_clock::now();
  std::vector<AssetBundles::ResourceWebRequester*> requests;
  for (int i = 0; i < count; ++i)
    requests.push_back(mgr->DownloadWebResourceAsync(base + "f" + std::to_string(i) + ".bin"));
  std::size_t pending = requests.size();
  while (pending > 0) {
    player.Step(0);
    pending = 0;
    for (auto* r : requests) pending += r->isDone() ? 0 : 1;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::size_t bytes = 0;
  int failed = 0;
  for (auto* r : requests) {
    if (!r->error().empty()) ++failed;
    bytes += r->bytes().size();
    r->Dispose();
  }
  std::printf("ours: %.3f s %zu bytes\n", seconds, bytes);
  return failed == 0 ? 0 : 1;
}

/*
 * Answers with the stored override when there is one, and otherwise adds allocated arena bytes
 * (uordblks) to memory-mapped bytes (hblkhd), because mallinfo2 counts large mapped blocks
 * separately.
 */
#include "engine/core/Profiler.h"

#include <malloc.h>

#include <atomic>

namespace engine {

namespace {
constexpr std::int64_t kNone = -1;
std::atomic<std::int64_t> g_override{kNone};
}  // namespace

std::int64_t Profiler::usedHeapSizeLong() {
  const std::int64_t o = g_override;
  if (o != kNone) return o;
  const struct mallinfo2 mi = mallinfo2();
  return static_cast<std::int64_t>(mi.uordblks + mi.hblkhd);
}

void Profiler::set_usedHeapSizeOverride(std::optional<std::int64_t> bytes) { g_override = bytes ? *bytes : kNone; }

}  // namespace engine

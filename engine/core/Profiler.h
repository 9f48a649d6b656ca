// Profiler: memory figures of the process. usedHeapSizeLong() is the number of bytes the C heap has
// handed out and not taken back (0 where the allocator keeps no count, as under sanitizers). Tests may
// fix the answer. Any thread.
#pragma once

#include <cstdint>
#include <optional>

namespace engine {

class Profiler {
 public:
  static std::int64_t usedHeapSizeLong();
  static void set_usedHeapSizeOverride(std::optional<std::int64_t> bytes);
};

}  // namespace engine

// InspectorState: what the live inspector shows, read from the running client and written as the JSON
// of /state.json (doc/inspector.md): the screen as SVG, the launch status and download bar, the bundle
// cache with counts, residency, dependencies and who asked for each bundle, the requests and loaders in
// flight, the Lua heap, the last frame times, the socket clients and the logged errors.
// RecordFrame costs a store into a ring and runs every frame; Capture reads everything and runs only
// when a copy is due. It never creates a manager that does not exist yet. Main thread only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "tools/veldrin/TerminalView.h"

namespace veldrin_tool {

class InspectorState {
 public:
  static constexpr std::size_t kFrameHistory = 300;  // frame times kept for the plot
  static constexpr std::size_t kHeapHistory = 120;   // heap samples kept, one per capture

  // The download figures of the updater, when there is one (a run); nothing otherwise.
  void set_figures(std::function<std::optional<DownloadFigures>()> source) { figures_ = std::move(source); }

  // The time the frame that is ending took so far, in seconds.
  void RecordFrame(double seconds);

  // The whole state as JSON; `nowSeconds` is the run's monotonic clock, `withScreen` adds the SVG.
  std::string Capture(double nowSeconds, bool withScreen = true);

 private:
  std::function<std::optional<DownloadFigures>()> figures_;
  std::array<double, kFrameHistory> frames_{};
  std::size_t frameNext_ = 0;
  std::uint64_t frameCount_ = 0;
  std::array<std::uint64_t, kHeapHistory> heap_{};
  std::size_t heapNext_ = 0;
  std::size_t heapCount_ = 0;
};

}  // namespace veldrin_tool

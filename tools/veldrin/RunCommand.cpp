#include "tools/veldrin/RunCommand.h"

#include <cstdio>
#include <memory>

#include "engine/core/Player.h"

namespace veldrin_tool {

namespace {
struct RunOptions {
  long long frames = 60;
  double rate = 0;
};

int RunFrames(const RunOptions& o) {
  engine::Player player;
  player.Run(o.rate, o.frames);
  const auto& st = player.lastRunStats();
  std::printf("frames: %lld\nmean frame time: %.3f us\nwall time: %.3f s\n", static_cast<long long>(st.frames),
              st.meanFrameSeconds() * 1e6, st.wallSeconds);
  return 0;
}
}  // namespace

int RunDefault() { return RunFrames(RunOptions{}); }

CLI::App* AddRunCommand(CLI::App& app) {
  auto opts = std::make_shared<RunOptions>();
  CLI::App* run = app.add_subcommand("run", "Step the headless player and print the frame figures");
  run->add_option("--frames", opts->frames, "Number of frames to step")->check(CLI::NonNegativeNumber);
  run->add_option("--rate", opts->rate, "Target frames per second (0: uncapped)")->check(CLI::NonNegativeNumber);
  run->callback([opts] { throw CLI::RuntimeError(RunFrames(*opts)); });
  return run;
}

}  // namespace veldrin_tool

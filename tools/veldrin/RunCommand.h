// `veldrin run [--streaming-assets DIR [--persistent DIR]] [--frames N] [--rate R]`.
// Without --streaming-assets it steps an empty headless player and prints the frame figures.
// With it, it brings the framework up on the packaged folder DIR (holding AssetBundles/) in the launch
// order (screen kept awake, audio and logger helpers, packaged version files, resource manager, Lua
// environment with the script bundle, common main and hot-fix modules, the launch screen under
// "UIRoot/LuanchLayer" when the content has one, the game entry), printing one status line per step on
// stdout, then steps N frames or until the application quits and prints the frame figures and the
// number of queued error reports (their lines go to stderr). Exit status 0 after the frames ran; 1
// when a set-up step failed (why on stderr).
#pragma once

#include <CLI/CLI.hpp>

namespace veldrin_tool {

// Registers the subcommand on app; answers it so the caller can make it the default.
CLI::App* AddRunCommand(CLI::App& app);
// `veldrin` without a subcommand: run with the defaults.
int RunDefault();

}  // namespace veldrin_tool

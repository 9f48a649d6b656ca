// `veldrin run`: the client. With --streaming-assets it builds the first scene (the UI root with the
// layer "UIRoot/LuanchLayer" and the GameLaunch behaviour), steps the player and presents the launch
// screen in the terminal (TerminalView) until the game quits, the launch cannot go on, a notice ends the
// run, Ctrl-C or the --frames bound; the exit status says which (RunStatus). At the end it prints the
// frame figures and the queued error reports, and posts them. Without --streaming-assets it steps an
// empty headless player and prints the figures. Options and statuses: RunOptions.h.
#pragma once

#include <CLI/CLI.hpp>

namespace veldrin_tool {

// Registers the subcommand on app; answers it so the caller can make it the default.
CLI::App* AddRunCommand(CLI::App& app);
// `veldrin` without a subcommand: run with the defaults.
int RunDefault();

}  // namespace veldrin_tool

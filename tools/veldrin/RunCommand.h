// `veldrin run`: steps the headless player and prints the frame figures.
#pragma once

#include <CLI/CLI.hpp>

namespace veldrin_tool {

// Registers the subcommand on app; answers it so the caller can make it the default.
CLI::App* AddRunCommand(CLI::App& app);
// `veldrin` without a subcommand: run with the defaults.
int RunDefault();

}  // namespace veldrin_tool

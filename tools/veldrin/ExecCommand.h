// `veldrin exec [--max-frames N] [--timeout S] [--rate R] [--streaming-assets DIR] [--persistent DIR] [--strict]
// [--inspect PORT] FILE.lua [args...]`, or `veldrin exec --api [--format json|markdown|luacheck]`:
// runs a script in the framework's Lua environment (player, managers, every exported host type, the
// "pb" and "rapidjson" modules). With --streaming-assets (a packaged folder holding AssetBundles/), the
// resource manager is initialized on it and the script bundle is loaded first, so `require` finds the
// stored scripts as in the game; otherwise modules beside the script are found as plain files. `arg` and `...` are set
// as by the stock lua command. When the chunk leaves a global function Update, frames are stepped and Update(deltaTime,
// unscaledDeltaTime) runs every frame until the script quits the application (host.engine.Application.Quit(),
// SaveManager QuitGame) or a limit ends the run; the script's routines run meanwhile. Every logged error (a failing
// SafeDoString, a pump or handler error, any Logger.LogError) is printed to stderr as its report line is queued.
// --persistent DIR keeps the run's files out of the user's data folder; with --strict a logged error
// ends the run with status 1 at the end of its frame; --inspect PORT serves the live inspector
// (Inspector.h) while the script runs (status 1 when the port cannot be had). Exit status: 0 after a clean end, 1 when
// the script raised (message and traceback on stderr) or, with --strict, logged an error, 2 when a limit ended the run;
// os.exit(n) exits with n. With --api it runs nothing and prints the exported script API (Markdown by default) from the
// environment's live registry.
#pragma once

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

namespace veldrin_tool {

CLI::App* AddExecCommand(CLI::App& app);

struct ExecOptions {
  std::string file;
  std::vector<std::string> args;
  long long maxFrames = -1;     // negative: no limit
  double timeout = 0;           // wall-clock seconds; 0: none
  double rate = 0;              // frames per second; 0: as fast as possible (fixed step of 1/60 s)
  std::string streamingAssets;  // packaged folder; empty: no resource manager set-up
  std::string persistent;       // persistent data folder; empty: the user's data folder
  bool strict = false;          // a logged script error ends the run with status 1
  int inspect = -1;             // port of the live inspector (0: a free one); negative: none
  std::string api;              // "json", "markdown" or "luacheck": print the script API instead of running
};
// The script API of the framework's environment in a format of ExecOptions::api (ScriptApi.h); the
// Markdown form opens with the conventions every member follows.
std::string ScriptApi(const std::string& format);
// Runs the script and answers the exit status.
int Exec(const ExecOptions& options);

}  // namespace veldrin_tool

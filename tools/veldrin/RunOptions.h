// Options and exit statuses of `veldrin run`. AddRunOptions registers every option on the subcommand;
// a new option adds its field here and one line there.
#pragma once

#include <cstdint>
#include <string>

#include <CLI/CLI.hpp>

namespace veldrin_tool {

struct RunOptions {
  std::int64_t frames = -1;     // upper bound on frames; negative: until the game quits
  double rate = 60;             // frames per second; 0: uncapped
  std::string streamingAssets;  // empty: an empty player
  std::string persistent;       // empty: the default persistent folder
  std::string centerUrl;        // empty: the channel's own centre address
  bool noHotUpdate = false;     // run with GameManager.NeedHotUpdate false
  bool nonInteractive = false;  // answer every notice with its first button
  int maxRetries = -1;          // with nonInteractive: retry presses allowed; negative: no limit
  std::string snapshot;         // non-empty: the SVG picture of the UI written here when the run ends
  int inspect = -1;             // port of the live inspector (0: a free one); negative: none
};

// Exit statuses of a run on a packaged folder.
enum class RunStatus : int {
  Quit = 0,               // the game ran and quit
  LaunchFailed = 1,       // a set-up step failed or the launch could not go on
  UsageError = 2,         // the command line was refused
  AppUpdateRequired = 3,  // the server reports a newer application: it comes from the store
  ServiceClosed = 4,      // the server reports the service closed; the player pressed quit
  RetriesExhausted = 5,   // --max-retries presses of a retry button did not get through
  FrameLimit = 6,         // --frames ran out before the game quit
  FolderBusy = 7,         // --non-interactive: another copy of the game is updating the persistent folder
  Interrupted = 130,      // Ctrl-C: an orderly quit
};

// The --help text that explains the statuses.
std::string RunStatusHelp();

void AddRunOptions(CLI::App& run, RunOptions& o);

}  // namespace veldrin_tool

/*
 * Binds the command line of a run to the fields of a RunOptions and supplies the help text for its
 * exit statuses. Parsing writes straight into the caller's object, so a field whose option is not
 * given keeps the default set in the struct.
 */
#include "tools/veldrin/RunOptions.h"

#include "tools/veldrin/Inspector.h"

namespace veldrin_tool {

// The numbers are written out here and not taken from RunStatus, so a status added or renumbered
// there needs its line changed here too.
std::string RunStatusHelp() {
  return "Exit status:\n"
         "  0    the game ran and quit\n"
         "  1    the launch failed (a set-up step, missing content, or no answer to a notice)\n"
         "  2    the command line was refused\n"
         "  3    the server reports a newer application: update it from the store\n"
         "  4    the server reports the service closed\n"
         "  5    --max-retries presses of a retry button did not get through\n"
         "  6    --frames ran out before the game quit\n"
         "  7    with --non-interactive: another copy of the game is updating the persistent folder\n"
         "  130  interrupted by Ctrl-C (the game was told it quits, pending error reports were posted;\n"
         "       downloaded files kept for the next launch are counted)\n";
}

// CLI11 keeps references to the fields of o, so o must outlive the parsing of run.
void AddRunOptions(CLI::App& run, RunOptions& o) {
  // The last of repeated options wins, so a wrapper's defaults can be overridden by arguments after them.
  const auto last = CLI::MultiOptionPolicy::TakeLast;
  run.add_option("--streaming-assets", o.streamingAssets, "Packaged folder (holding AssetBundles/) to launch from")
      ->multi_option_policy(last);
  run.add_option("--persistent", o.persistent, "Folder for downloaded content and saves")->multi_option_policy(last);
  run.add_option("--center-url", o.centerUrl, "Centre address of the channel for this run (ends with /)")
      ->multi_option_policy(last);
  run.add_flag("--no-hot-update", o.noHotUpdate, "Run without the update check (NeedHotUpdate false)");
  run.add_flag("--non-interactive", o.nonInteractive,
               "Answer every notice with its first button (a retry button after a back-off of 1 s doubling to 60 s)");
  // The check refuses a negative N, so "no limit" is had only by leaving the option out. 0 is
  // accepted and ends the run at the first retry notice, before any press.
  run.add_option("--max-retries", o.maxRetries,
                 "With --non-interactive: after N presses of a retry button the run ends (status 5)")
      ->check(CLI::NonNegativeNumber)
      ->multi_option_policy(last);
  // Here too the negative default cannot be typed; it stands for "not given".
  run.add_option("--frames", o.frames, "Most frames to run (default: until the game quits; 60 without content)")
      ->check(CLI::NonNegativeNumber)
      ->multi_option_policy(last);
  run.add_option("--snapshot", o.snapshot,
                 "Write what the UI shows, as SVG at the screen size, to FILE when the run ends")
      ->multi_option_policy(last);
  AddInspectOption(run, o.inspect);
  run.add_option("--rate", o.rate, "Target frames per second (0: uncapped)")
      ->check(CLI::NonNegativeNumber)
      ->multi_option_policy(last);
}

}  // namespace veldrin_tool

// Set-up steps the runner's commands share: bringing the resource manager up on a packaged folder,
// loading the script bundle, reading packaged text files, each waited on by stepping the player's
// frames. Every step answers false (or "") when it did not finish within kStepLimitSeconds of wall
// time or when the application quit meanwhile; the caller says what failed. Main thread only.
#pragma once

#include <functional>
#include <string>

namespace engine {
class Player;
}

namespace veldrin_tool {

inline constexpr double kStepLimitSeconds = 30;

// Steps frames of 1/60 s until done() answers true (checked before every frame).
bool StepUntil(engine::Player& player, const std::function<bool()>& done);

// Makes streamingAssets the packaged folder (it holds AssetBundles/) and waits for the resource
// manager's Initialize. An unreadable manifest still finishes (with no bundles known).
bool InitializeResources(engine::Player& player, const std::string& streamingAssets);

// Marks the Lua manager's script bundle resident and loads it. False when no bundle was read.
bool LoadScriptBundle(engine::Player& player);

// The text of a file under the packaged root, unchanged; "" when it was not read.
std::string ReadPackagedText(engine::Player& player, const std::string& file);

}  // namespace veldrin_tool

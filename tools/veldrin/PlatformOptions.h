// Command-line options of the platform layer, shared by `veldrin run` and `veldrin exec`:
//   --platform-url URL        base address of the local platform services (login, play-time limits,
//                             review page, ads); default the build setting, a loopback address
//   --platform-sdk KIND       desktop (the local services) or fake (scripted stand-ins)
//   --local-channel-url URL, --store-channel-url URL   the two channels' endpoints
//   --send-message OBJECT:METHOD:TEXT   a send-message delivered on the first frames, as the Android side
//                             would send it (repeatable; TEXT may hold colons)
// Each takes effect while the command line is read.
#pragma once

#include <CLI/CLI.hpp>

namespace veldrin_tool {

void AddPlatformOptions(CLI::App& command);

}  // namespace veldrin_tool

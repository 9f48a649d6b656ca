/*
 * Registers options whose callbacks act directly on process-wide platform and channel settings, or
 * post a message, so the caller gets no values back to apply.
 */
#include "tools/veldrin/PlatformOptions.h"

#include <string>

#include "engine/platform/Platform.h"
#include "engine/platform/SendMessage.h"
#include "framework/GameChannel/BaseChannel.h"

namespace veldrin_tool {

void AddPlatformOptions(CLI::App& command) {
  command.add_option_function<std::string>(
      "--platform-url", [](const std::string& url) { engine::platform::Platform::set_serviceUrl(url); },
      "Base address of the local platform services (login, play-time limits, review page, ads)");
  // The membership check runs before the callback, so Use receives one of the two listed names.
  command
      .add_option_function<std::string>(
          "--platform-sdk", [](const std::string& kind) { engine::platform::Platform::Use(kind); },
          "Platform SDKs: desktop (the local services) or fake (scripted)")
      ->check(CLI::IsMember({"desktop", "fake"}));
  command.add_option_function<std::string>(
      "--local-channel-url", [](const std::string& url) { GameChannel::NativeLocalChannel::set_endpoint(url); },
      "Endpoint of the local channel");
  command.add_option_function<std::string>(
      "--store-channel-url", [](const std::string& url) { GameChannel::NativeTapTapChannel::set_endpoint(url); },
      "Endpoint of the store channel");
  // The callback gets the values of all occurrences together. Disallowing extra arguments keeps
  // each flag to one value, so it does not swallow the arguments after it.
  command
      .add_option_function<std::vector<std::string>>(
          "--send-message",
          [](const std::vector<std::string>& all) {
            for (const std::string& m : all) {
              // Only the first two colons split: "Root:Say:a:b" gives a = 4 and b = 8, hence
              // "Root", "Say" and "a:b". A missing first colon carries npos into b, so one test
              // covers both cases.
              const auto a = m.find(':');
              const auto b = a == std::string::npos ? a : m.find(':', a + 1);
              if (b == std::string::npos)
                throw CLI::ValidationError("--send-message", "OBJECT:METHOD:TEXT expected: " + m);
              engine::SendMessage::Post(m.substr(0, a), m.substr(a + 1, b - a - 1), m.substr(b + 1));
            }
          },
          "OBJECT:METHOD:TEXT, a message delivered to a scene object on the first frames (repeatable)")
      ->allow_extra_args(false);
}

}  // namespace veldrin_tool

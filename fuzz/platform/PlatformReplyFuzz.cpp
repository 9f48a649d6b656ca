// Fuzzes the two parsers of platform input: a service reply body (checked against a request id) and
// the cached token file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/platform/DesktopSdks.h"
#include "engine/platform/ServiceCall.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  rapidjson::Document doc;
  if (engine::platform::ServiceCall::ParseReply(text, "7", doc).empty() && !doc.IsObject()) __builtin_trap();
  std::string error;
  auto token = engine::platform::DesktopLoginSdk::ParseTokenFile(text, 1'700'000'000, error);
  if (token && (token->secret.empty() || token->expiresAt <= 1'700'000'000)) __builtin_trap();
  return 0;
}

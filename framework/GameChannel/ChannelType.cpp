/*
 * Converts between channel values and their names; ParseChannelType reads back either name
 * ChannelTypeName writes, but not the digits it gives for an unnamed value.
 */
#include "framework/GameChannel/ChannelType.h"

#include <cctype>

namespace GameChannel {

std::string ChannelTypeName(ChannelType type) {
  switch (type) {
    case ChannelType::NativeLocal:
      return "NativeLocal";
    case ChannelType::NativeTapTap:
      return "NativeTapTap";
  }
  return std::to_string(static_cast<std::int32_t>(type));
}

std::optional<ChannelType> ParseChannelType(std::string_view name) {
  // The cast matters because isspace and tolower are undefined for a negative char, which a
  // non-ASCII byte can be.
  auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!name.empty() && blank(name.front())) name.remove_prefix(1);
  while (!name.empty() && blank(name.back())) name.remove_suffix(1);
  auto same = [&](std::string_view known) {
    // Equal length is required first, so a mere prefix such as "Native" does not match.
    if (known.size() != name.size()) return false;
    for (std::size_t i = 0; i < known.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(known[i])) != std::tolower(static_cast<unsigned char>(name[i])))
        return false;
    return true;
  };
  if (same("NativeLocal")) return ChannelType::NativeLocal;
  if (same("NativeTapTap")) return ChannelType::NativeTapTap;
  return std::nullopt;
}

}  // namespace GameChannel

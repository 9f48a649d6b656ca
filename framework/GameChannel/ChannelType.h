// ChannelType: the distribution channels the client knows, with their names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace GameChannel {

enum class ChannelType : std::int32_t { NativeLocal = 0, NativeTapTap = 100 };

// "NativeLocal", "NativeTapTap"; the decimal digits of a value without a name.
std::string ChannelTypeName(ChannelType type);
// The channel whose name is `name`, case ignored (surrounding blanks and line ends too); nullopt for
// any other text.
std::optional<ChannelType> ParseChannelType(std::string_view name);

}  // namespace GameChannel

// CoreUtility: the stored names and the decoding of the Lua scripts in the script bundle.
// pathMapper(path) = lower-case hex MD5 of (path + script salt), always 32 characters; the stored script
// of "Common/Main.lua" is "Lua/" + pathMapper("Common/Main.lua") + ".bytes". coreDecode(data) is the
// XXTEA decryption with the script key; it answers the null array for data whose length trailer does
// not fit, and empty data unchanged. Salt and key are the build settings kScriptSalt and kScriptKey;
// the overloads taking them are for the pack tool, which may be told other values.
// Stateless; any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "framework/Common/CustomDataStruct/ByteArray.h"

namespace CoreLib {

class CoreUtility {
 public:
  static std::string pathMapper(std::string_view str);
  static std::string pathMapper(std::string_view str, std::string_view salt);

  static CustomDataStruct::ByteArray coreDecode(std::span<const std::uint8_t> data);
  static CustomDataStruct::ByteArray coreDecode(std::span<const std::uint8_t> data, std::string_view key);
  // The inverse of coreDecode, used when building the script bundle.
  static CustomDataStruct::ByteArray coreEncode(std::span<const std::uint8_t> data, std::string_view key);
};

}  // namespace CoreLib

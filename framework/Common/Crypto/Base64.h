// Base64: the standard alphabet with "=" padding and no line breaks, through OpenSSL.
// Decode is strict: the length must be a multiple of 4, only alphabet characters, at most two "=" and
// only at the end; anything else answers no result (DecodeOrThrow: std::invalid_argument).
// Stateless; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "framework/Common/CustomDataStruct/ByteArray.h"

namespace CRYPTO {

class Base64 {
 public:
  static std::string Encode(std::span<const std::uint8_t> bytes);
  static std::string Encode(std::string_view text);
  // No result for malformed input; an empty text gives an empty array.
  static std::optional<CustomDataStruct::ByteArray> Decode(std::string_view text);
  // Fails with std::invalid_argument("The input is not a valid Base64 string.").
  static CustomDataStruct::ByteArray DecodeOrThrow(std::string_view text);
};

}  // namespace CRYPTO

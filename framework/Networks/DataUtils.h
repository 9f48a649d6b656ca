// DataUtils: static byte, text and query-string helpers. Pure functions; any thread.
// Texts are UTF-8 throughout (the platform's default encoding here), so StringToBytes and
// StringToUTFBytes answer the same bytes.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "framework/Common/CustomDataStruct/ByteArray.h"

class DataUtils {
 public:
  // Copies `count` bytes from copyFrom[offsetFrom..] to copyTo[offsetTo..]; std::out_of_range when a
  // range lies outside its array (nothing is copied then).
  static void CopyBytes(std::span<std::uint8_t> copyTo, int offsetTo, std::span<const std::uint8_t> copyFrom,
                        int offsetFrom, int count);
  // The bytes of `str` (a fresh array).
  static CustomDataStruct::ByteArray StringToBytes(std::string_view str);
  static CustomDataStruct::ByteArray StringToUTFBytes(std::string_view str);
  // The bytes as text, with white space (ASCII and Unicode spaces) trimmed at both ends.
  static std::string BytesToString(std::span<const std::uint8_t> bytes);
  // The key-value pairs of a query string "k=v&k2=v2": a piece without "=" is skipped, parts after a
  // second "=" are ignored, and a repeated key keeps its first value. Nothing for an empty text.
  static std::optional<std::map<std::string, std::string>> HttpGetInfo(std::string_view info);
};

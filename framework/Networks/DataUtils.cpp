/*
 * Backs the byte, text and query-string helpers with bounds-checked copying, white-space trimming
 * and splitting on a separator. Trimming works on raw UTF-8 bytes: one helper recognises a space
 * from its first byte, and a second finds a space that ends at a given position by calling the
 * first. Query parsing splits twice, first into pairs and then into key and value, using views
 * that point into the caller's text until the strings are built for the map.
 */
#include "framework/Networks/DataUtils.h"

#include <cstring>
#include <stdexcept>
#include <vector>

using CustomDataStruct::ByteArray;

namespace {

// Length of the UTF-8 white-space character starting at s[i], or 0.
std::size_t SpaceAt(std::string_view s, std::size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
  // Reads 0 past the end, which matches no continuation byte, so a sequence cut short is not taken
  // for a space.
  auto at = [&](std::size_t k) { return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0u; };
  if (c == 0xC2 && (at(1) == 0x85 || at(1) == 0xA0)) return 2;  // U+0085, U+00A0
  if (c == 0xE1 && at(1) == 0x9A && at(2) == 0x80) return 3;    // U+1680
  if (c == 0xE2 && at(1) == 0x80 &&
      ((at(2) >= 0x80 && at(2) <= 0x8A) || at(2) == 0xA8 || at(2) == 0xA9 || at(2) == 0xAF)) {
    return 3;  // U+2000..200A, 2028, 2029, 202F
  }
  if (c == 0xE2 && at(1) == 0x81 && at(2) == 0x9F) return 3;  // U+205F
  if (c == 0xE3 && at(1) == 0x80 && at(2) == 0x80) return 3;  // U+3000
  return 0;
}

// Length of the UTF-8 white-space character ending just before s[end], or 0.
std::size_t SpaceBefore(std::string_view s, std::size_t end) {
  for (std::size_t len = 1; len <= 3 && len <= end; ++len) {
    // The length must match exactly: for E3 80 80, lengths 1 and 2 start on a continuation byte
    // and give 0, and length 3 matches.
    if (SpaceAt(s, end - len) == len) return len;
  }
  return 0;
}

// N separators give N + 1 parts, empty ones included, so "k=" yields "k" and "".
std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = text.find(separator, from);
    parts.push_back(text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
    if (at == std::string_view::npos) return parts;
    from = at + 1;
  }
}

}  // namespace

void DataUtils::CopyBytes(std::span<std::uint8_t> copyTo, int offsetTo, std::span<const std::uint8_t> copyFrom,
                          int offsetFrom, int count) {
  // Negative values are rejected before the casts, which would turn them into huge sizes.
  if (offsetTo < 0 || offsetFrom < 0 || count < 0 ||
      static_cast<std::size_t>(offsetTo) + static_cast<std::size_t>(count) > copyTo.size() ||
      static_cast<std::size_t>(offsetFrom) + static_cast<std::size_t>(count) > copyFrom.size()) {
    throw std::out_of_range("CopyBytes: offset and count lie outside the arrays");
  }
  // memmove allows the two ranges to overlap.
  if (count > 0) std::memmove(copyTo.data() + offsetTo, copyFrom.data() + offsetFrom, static_cast<std::size_t>(count));
}

ByteArray DataUtils::StringToBytes(std::string_view str) { return ByteArray::CopyOf(str); }

ByteArray DataUtils::StringToUTFBytes(std::string_view str) { return ByteArray::CopyOf(str); }

std::string DataUtils::BytesToString(std::span<const std::uint8_t> bytes) {
  const std::string_view s(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::size_t begin = 0, end = s.size();
  while (begin < end) {
    const std::size_t n = SpaceAt(s.substr(0, end), begin);
    if (n == 0) break;
    begin += n;
  }
  while (end > begin) {
    // The view starts at begin, so the backward search cannot reach into bytes already trimmed.
    const std::size_t n = SpaceBefore(s.substr(begin, end - begin), end - begin);
    if (n == 0) break;
    end -= n;
  }
  return std::string(s.substr(begin, end - begin));
}

std::optional<std::map<std::string, std::string>> DataUtils::HttpGetInfo(std::string_view info) {
  if (info.empty()) return std::nullopt;
  std::map<std::string, std::string> table;
  for (std::string_view piece : Split(info, '&')) {
    const std::vector<std::string_view> parts = Split(piece, '=');
    // Text such as "&" has no usable pair and gives an empty map, not nullopt.
    if (parts.size() < 2) continue;
    table.emplace(std::string(parts[0]), std::string(parts[1]));  // a key already present keeps its value
  }
  return table;
}

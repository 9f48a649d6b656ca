// Hash128: a 128-bit content hash of a bundle file (the first 16 bytes of its SHA-256).
// A value type; the default value is all zero. Any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace engine {

struct Hash128 {
  std::array<std::uint8_t, 16> bytes{};

  bool operator==(const Hash128&) const = default;
  bool isValid() const;  // not all zero

  // 32 lower-case hexadecimal digits.
  std::string ToString() const;
  // Parses 32 hexadecimal digits (either case); nullopt for anything else.
  static std::optional<Hash128> Parse(std::string_view hex);
  // The first 16 bytes of the SHA-256 of `data`.
  static Hash128 Compute(std::span<const std::uint8_t> data);
};

}  // namespace engine

// Decimal: a 128-bit decimal number: a 96-bit unsigned integer, a sign and a scale 0..28 (the value
// is integer / 10^scale). The framework's own value type for the 16-byte decimals of the binary reader
// and writer, the value boxes and the message conversions. Plain value; any thread.
// Binary form (GetBits/FromBits): lo, mid, hi words, then flags (scale in bits 16-23, sign in bit 31,
// every other bit zero).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

class Decimal {
 public:
  static constexpr int MaxScale = 28;

  constexpr Decimal() = default;
  Decimal(std::int64_t value);                                       // NOLINT: implicit like the built-in integers
  Decimal(std::uint64_t value);                                      // NOLINT
  Decimal(int value) : Decimal(static_cast<std::int64_t>(value)) {}  // NOLINT
  // From its parts; no result when the scale is above 28.
  static std::optional<Decimal> FromParts(std::uint32_t lo, std::uint32_t mid, std::uint32_t hi, bool negative,
                                          int scale);
  // From the four binary words; no result when the flags word is malformed.
  static std::optional<Decimal> FromBits(const std::array<std::uint32_t, 4>& bits);
  // The nearest decimal with at most 15 significant digits (like a double's own precision); no result for
  // NaN, infinities and magnitudes beyond the 96-bit range.
  static std::optional<Decimal> FromDouble(double value);
  // "-123.4500" style text (optional sign, digits, optional "." and digits); no result otherwise.
  static std::optional<Decimal> Parse(std::string_view text);

  std::array<std::uint32_t, 4> GetBits() const { return {lo_, mid_, hi_, flags_}; }
  bool IsNegative() const { return (flags_ & 0x80000000u) != 0; }
  int Scale() const { return static_cast<int>((flags_ >> 16) & 0xFF); }
  double ToDouble() const;
  // Exact text: the digits with the scale's number of fraction digits, "-" for negatives (not for zero).
  std::string ToString() const;

  // Numeric equality: 1.50 equals 1.5, and -0 equals 0.
  bool operator==(const Decimal& o) const;
  friend std::ostream& operator<<(std::ostream& o, const Decimal& d) { return o << d.ToString(); }

 private:
  unsigned __int128 Mantissa() const;
  std::uint32_t lo_ = 0, mid_ = 0, hi_ = 0, flags_ = 0;
};

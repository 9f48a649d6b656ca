/*
 * Stores a decimal number as a 96-bit integer in three 32-bit words plus a flags word with the
 * sign and a power-of-ten scale; the value is the integer divided by 10^scale. FromDouble and
 * Parse build the integer in 128 bits, check it against kMax96 and pack it through Make and
 * FromParts. Input that does not fit yields nullopt. Equal values may have different scales, so
 * comparison reduces them first.
 */
#include "framework/Common/Decimal.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {
using u128 = unsigned __int128;
const u128 kMax96 = (static_cast<u128>(1) << 96) - 1;

// Callers must pass a scale within 0..MaxScale, since the optional is dereferenced unchecked, and
// m no larger than kMax96, since higher bits are dropped.
Decimal Make(u128 m, bool neg, int scale) {
  return *Decimal::FromParts(static_cast<std::uint32_t>(m), static_cast<std::uint32_t>(m >> 32),
                             static_cast<std::uint32_t>(m >> 64), neg, scale);
}
}  // namespace

Decimal::Decimal(std::int64_t value) {
  // Negating in unsigned arithmetic also handles the smallest int64, whose magnitude 2^63 does not
  // fit in a signed value.
  const std::uint64_t mag = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  lo_ = static_cast<std::uint32_t>(mag);
  mid_ = static_cast<std::uint32_t>(mag >> 32);
  if (value < 0) flags_ = 0x80000000u;
}

Decimal::Decimal(std::uint64_t value) {
  lo_ = static_cast<std::uint32_t>(value);
  mid_ = static_cast<std::uint32_t>(value >> 32);
}

std::optional<Decimal> Decimal::FromParts(std::uint32_t lo, std::uint32_t mid, std::uint32_t hi, bool negative,
                                          int scale) {
  if (scale < 0 || scale > MaxScale) return std::nullopt;
  Decimal d;
  d.lo_ = lo;
  d.mid_ = mid;
  d.hi_ = hi;
  d.flags_ = (static_cast<std::uint32_t>(scale) << 16) | (negative ? 0x80000000u : 0u);
  return d;
}

std::optional<Decimal> Decimal::FromBits(const std::array<std::uint32_t, 4>& bits) {
  const std::uint32_t flags = bits[3];
  // Only bits 16 to 23 (scale) and bit 31 (sign) may be set; FromParts then checks the scale's
  // range.
  if ((flags & 0x7F00FFFFu) != 0) return std::nullopt;
  return FromParts(bits[0], bits[1], bits[2], (flags & 0x80000000u) != 0, static_cast<int>((flags >> 16) & 0xFF));
}

u128 Decimal::Mantissa() const { return (static_cast<u128>(hi_) << 64) | (static_cast<u128>(mid_) << 32) | lo_; }

std::optional<Decimal> Decimal::FromDouble(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.14e", value);  // 15 significant digits
  // buf: [-]d.dddddddddddddde[+-]xx
  const char* p = buf;
  const bool neg = *p == '-';
  if (neg) ++p;
  u128 m = 0;
  int digits = 0;
  for (; *p && *p != 'e'; ++p) {
    if (*p == '.') continue;
    m = m * 10 + static_cast<unsigned>(*p - '0');
    ++digits;
  }
  const int exp = std::atoi(p + 1);
  // For 0.1 the text is 1.00000000000000e-01, so m is 10^14 and scale is 14 + 1 = 15. Stripping 14
  // trailing zeros below leaves m = 1, scale = 1.
  int scale = (digits - 1) - exp;  // value = m * 10^-scale
  while (scale < 0) {
    m *= 10;
    ++scale;
    // Testing after each multiplication stops m long before it could overflow 128 bits.
    if (m > kMax96) return std::nullopt;
  }
  // Very small values lose their last digits here, rounding half up at each step, and can end as
  // zero; the sign is then dropped.
  while (scale > MaxScale) {
    m = (m + 5) / 10;
    --scale;
  }
  while (scale > 0 && m % 10 == 0) {
    m /= 10;
    --scale;
  }
  if (m > kMax96) return std::nullopt;
  return Make(m, neg && m != 0, scale);
}

std::optional<Decimal> Decimal::Parse(std::string_view text) {
  std::size_t i = 0;
  bool neg = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) neg = text[i++] == '-';
  u128 m = 0;
  int scale = 0, digits = 0;
  bool dot = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.' && !dot) {
      dot = true;
      continue;
    }
    if (c < '0' || c > '9') return std::nullopt;
    m = m * 10 + static_cast<unsigned>(c - '0');
    ++digits;
    if (dot) ++scale;
    // Trailing zeros count towards the scale and are kept, so "1.50" becomes 150 with scale 2 and
    // prints as "1.50" again.
    if (m > kMax96 || scale > MaxScale) return std::nullopt;
  }
  // ".5" and "5." are accepted, but a lone sign or dot is not.
  if (digits == 0) return std::nullopt;
  return Make(m, neg, scale);
}

double Decimal::ToDouble() const {
  const double v = static_cast<double>(Mantissa()) / std::pow(10.0, Scale());
  return IsNegative() ? -v : v;
}

std::string Decimal::ToString() const {
  u128 m = Mantissa();
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(m % 10)));
    m /= 10;
  } while (m != 0);
  // Padding guarantees a digit before the point: 5 with scale 2 becomes "005", then "0.05".
  const int scale = Scale();
  while (static_cast<int>(digits.size()) <= scale) digits.insert(digits.begin(), '0');
  if (scale > 0) digits.insert(digits.end() - scale, '.');
  if (IsNegative() && Mantissa() != 0) digits.insert(digits.begin(), '-');
  return digits;
}

// Zeros are equal whatever their sign or scale. Otherwise trailing zeros are stripped while scale
// remains, so 150 with scale 2 and 15 with scale 1 both reduce to 15 with scale 1.
bool Decimal::operator==(const Decimal& o) const {
  u128 a = Mantissa(), b = o.Mantissa();
  int sa = Scale(), sb = o.Scale();
  if (a == 0 && b == 0) return true;
  if (IsNegative() != o.IsNegative()) return false;
  while (sa > 0 && a % 10 == 0) a /= 10, --sa;
  while (sb > 0 && b % 10 == 0) b /= 10, --sb;
  return a == b && sa == sb;
}

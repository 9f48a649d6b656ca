/*
 * Splits version texts at their dots and turns the pieces into 32-bit integers, for two uses of
 * different strictness. The comparison reads the first three pieces of each text through the
 * lenient integer parser and decides on the first pair that differs. The plain-version check lets
 * only digits reach that same parser and so uses it for the range alone. Nothing is kept between
 * calls.
 */
#include "framework/Update/BuildUtils.h"

#include <array>
#include <cctype>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Console.h"
#include "framework/Common/Logger.h"

namespace {

// Keeps empty pieces, so there is one piece more than there are dots: "1..0" gives "1", "" and
// "0", and an empty text gives one empty piece. The pieces are views into the caller's text and
// must not outlive it.
std::vector<std::string_view> SplitAtDots(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t at = 0;
  for (;;) {
    const std::size_t dot = text.find('.', at);
    if (dot == std::string_view::npos) {
      pieces.push_back(text.substr(at));
      return pieces;
    }
    pieces.push_back(text.substr(at, dot - at));
    at = dot + 1;
  }
}

bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

}  // namespace

bool BuildUtils::CheckIsNewVersion(std::string_view sourceVersion, std::string_view targetVersion) {
  const auto source = SplitAtDots(sourceVersion);
  const auto target = SplitAtDots(targetVersion);
  if (source.size() < 3 || target.size() < 3) return false;
  std::array<std::int32_t, 6> n{};
  // All six numbers are parsed before any is compared, so "1.0.x" against "2.0.0" is an error and
  // not a newer version.
  for (int i = 0; i < 6; ++i) {
    std::string message;
    const auto value = ParseInt32(i < 3 ? source[i] : target[i - 3], &message);
    if (!value) {
      Logger::LogError("parse version error. clientversion: {0} serverversion: {1}\n {2}\n{3}", sourceVersion,
                       targetVersion, message, engine::Console::CaptureStackTrace(0));
      return false;
    }
    n[i] = *value;
  }
  for (int i = 0; i < 3; ++i) {
    if (n[3 + i] > n[i]) return true;
    if (n[3 + i] < n[i]) return false;
  }
  return false;
}

bool BuildUtils::IsPlainVersion(std::string_view version) {
  if (version.size() > 64) return false;
  const auto pieces = SplitAtDots(version);
  if (pieces.size() < 3) return false;
  for (std::string_view piece : pieces) {
    if (piece.empty() || piece.find_first_not_of("0123456789") != std::string_view::npos || !ParseInt32(piece))
      return false;
  }
  return true;
}

std::optional<std::int32_t> BuildUtils::ParseInt32(std::string_view piece, std::string* error) {
  std::size_t b = 0, e = piece.size();
  while (b < e && IsSpace(piece[b])) ++b;
  while (e > b && IsSpace(piece[e - 1])) --e;
  std::string_view s = piece.substr(b, e - b);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) {
    if (error) *error = "\"" + std::string(piece) + "\" is not a decimal number.";
    return std::nullopt;
  }
  std::int64_t value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') {
      if (error) *error = "\"" + std::string(piece) + "\" is not a decimal number.";
      return std::nullopt;
    }
    value = value * 10 + (c - '0');
    // Stops one past the 32-bit maximum, so that 2147483648 survives for the negative case and a
    // long run of digits cannot overflow the 64-bit value. Later characters are not looked at:
    // "99999999999x" is reported as out of range.
    if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) break;
  }
  if (negative) value = -value;
  if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
    if (error) *error = "\"" + std::string(piece) + "\" is outside the 32-bit integer range.";
    return std::nullopt;
  }
  return static_cast<std::int32_t>(value);
}

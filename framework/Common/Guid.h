// Guid: a 128-bit identifier, the framework's own value type for identifiers that cross into the scripts,
// the value boxes and the message conversions. Bytes are kept in the order of the text form
// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" (lower-case hex). Plain value; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

class Guid {
 public:
  constexpr Guid() = default;  // the empty (all-zero) identifier
  constexpr explicit Guid(const std::array<std::uint8_t, 16>& bytes) : bytes_(bytes) {}

  // A random (version 4) identifier.
  static Guid NewGuid();
  // Parses the 36-character text form (either case, optionally in braces); no result otherwise.
  static std::optional<Guid> Parse(std::string_view text);

  const std::array<std::uint8_t, 16>& ToByteArray() const { return bytes_; }
  bool IsEmpty() const { return *this == Guid(); }
  std::string ToString() const;

  constexpr auto operator<=>(const Guid&) const = default;
  friend std::ostream& operator<<(std::ostream& o, const Guid& g) { return o << g.ToString(); }

 private:
  std::array<std::uint8_t, 16> bytes_{};
};

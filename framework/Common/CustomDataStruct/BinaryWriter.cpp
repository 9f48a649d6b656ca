/*
 * Every overload here builds the complete bytes of its value first and passes them to the stream
 * in a single call, which is why a value that does not fit leaves nothing half written.
 * Floating-point values travel as their bit patterns through the integer path, and text is encoded
 * into a temporary string.
 */
#include "framework/Common/CustomDataStruct/BinaryWriter.h"

#include <bit>
#include <stdexcept>
#include <string>

#include "framework/Common/Utf8.h"

namespace CustomDataStruct {

namespace {
std::span<const std::uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}
}  // namespace

void BinaryWriter::Write(float v) { Fixed<std::uint32_t>(std::bit_cast<std::uint32_t>(v)); }
void BinaryWriter::Write(double v) { Fixed<std::uint64_t>(std::bit_cast<std::uint64_t>(v)); }

// Word w of GetBits fills bytes 4w to 4w+3, low byte first, so the result does not depend on the
// machine's byte order.
void BinaryWriter::Write(const Decimal& v) {
  std::uint8_t b[16];
  const auto bits = v.GetBits();
  for (int w = 0; w < 4; ++w) {
    for (int i = 0; i < 4; ++i) b[w * 4 + i] = static_cast<std::uint8_t>(bits[w] >> (8 * i));
  }
  Stream().Write(b);
}

void BinaryWriter::Write(char32_t c) {
  std::string s;
  veldrin::AppendUtf8(s, c);
  Stream().Write(Bytes(s));
}

void BinaryWriter::Write(std::u32string_view chars) {
  std::string s;
  for (char32_t c : chars) veldrin::AppendUtf8(s, c);
  Stream().Write(Bytes(s));
}

void BinaryWriter::Write(std::span<const std::uint8_t> bytes, int index, int count) {
  // The signs are tested before the casts, because a negative int would turn into a huge size;
  // adding as size_t keeps index + count from overflowing int.
  if (index < 0 || count < 0 || static_cast<std::size_t>(index) + static_cast<std::size_t>(count) > bytes.size()) {
    throw std::out_of_range("The index and count lie outside the array.");
  }
  Stream().Write(bytes.subspan(static_cast<std::size_t>(index), static_cast<std::size_t>(count)));
}

void BinaryWriter::Write(std::string_view text) {
  if (text.size() > 0x7FFFFFFFu) throw std::length_error("The string is too long to write.");
  std::string s;
  // Five extra bytes cover the longest possible prefix.
  s.reserve(text.size() + 5);
  std::uint32_t n = static_cast<std::uint32_t>(text.size());
  // Low seven bits go first, with the top bit set while more follow: length 300 gives 0xAC, then
  // 2.
  while (n >= 0x80) {
    s += static_cast<char>(n | 0x80);
    n >>= 7;
  }
  s += static_cast<char>(n);
  s += text;
  Stream().Write(Bytes(s));
}

void BinaryWriter::Write7BitEncodedInt(std::uint32_t value) {
  // Five groups of seven bits hold 35 bits, enough for any 32-bit value.
  std::uint8_t b[5];
  std::size_t n = 0;
  while (value >= 0x80) {
    b[n++] = static_cast<std::uint8_t>(value | 0x80);
    value >>= 7;
  }
  b[n++] = static_cast<std::uint8_t>(value);
  Stream().Write(std::span<const std::uint8_t>(b, n));
}

}  // namespace CustomDataStruct

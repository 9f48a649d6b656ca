// BinaryWriter: writes the framework's binary value format into a MemoryStream (see BinaryReader):
// little-endian, no alignment, characters and strings as UTF-8, strings with a 7-bit variable-length
// byte-count prefix, decimals as 16 bytes. Each write puts exactly its value at the position and
// advances it; a value that does not fit fails with StreamCapacityError and writes nothing.
// The stream must outlive the writer. One thread at a time.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "framework/Common/CustomDataStruct/MemoryStream.h"
#include "framework/Common/Decimal.h"

namespace CustomDataStruct {

class BinaryWriter {
 public:
  explicit BinaryWriter(MemoryStream& stream) : stream_(&stream) {}
  BinaryWriter(const BinaryWriter&) = delete;
  BinaryWriter& operator=(const BinaryWriter&) = delete;

  MemoryStream& BaseStream() { return Stream(); }

  void Write(bool v) { Fixed<std::uint8_t>(v ? 1 : 0); }
  void Write(std::uint8_t v) { Fixed<std::uint8_t>(v); }
  void Write(std::int8_t v) { Fixed<std::uint8_t>(static_cast<std::uint8_t>(v)); }
  void Write(std::int16_t v) { Fixed<std::uint16_t>(static_cast<std::uint16_t>(v)); }
  void Write(std::uint16_t v) { Fixed<std::uint16_t>(v); }
  void Write(std::int32_t v) { Fixed<std::uint32_t>(static_cast<std::uint32_t>(v)); }
  void Write(std::uint32_t v) { Fixed<std::uint32_t>(v); }
  void Write(std::int64_t v) { Fixed<std::uint64_t>(static_cast<std::uint64_t>(v)); }
  void Write(std::uint64_t v) { Fixed<std::uint64_t>(v); }
  void Write(float v);
  void Write(double v);
  void Write(const Decimal& v);
  // The character's UTF-8 encoding (a surrogate or out-of-range value is written as U+FFFD).
  void Write(char32_t c);
  // The characters' UTF-8 encoding, no length.
  void Write(std::u32string_view chars);
  // The bytes as they are, no length.
  void Write(std::span<const std::uint8_t> bytes) { Stream().Write(bytes); }
  // bytes[index .. index+count), std::out_of_range when outside.
  void Write(std::span<const std::uint8_t> bytes, int index, int count);
  // A length-prefixed string of UTF-8 bytes.
  void Write(std::string_view text);
  void Write(const std::string& text) { Write(std::string_view(text)); }
  void Write(const char* text) { Write(std::string_view(text)); }
  void Write7BitEncodedInt(std::uint32_t value);
  void Flush() {}
  void Close() { stream_ = nullptr; }

 private:
  MemoryStream& Stream() {
    if (!stream_) throw ClosedStreamError();
    return *stream_;
  }
  template <class U>
  void Fixed(U v) {
    std::uint8_t b[sizeof(U)];
    for (std::size_t i = 0; i < sizeof(U); ++i) b[i] = static_cast<std::uint8_t>(v >> (8 * i));
    Stream().Write(b);
  }
  MemoryStream* stream_;
};

}  // namespace CustomDataStruct

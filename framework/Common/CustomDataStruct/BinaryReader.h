// BinaryReader: reads the framework's binary value format from a MemoryStream: little-endian, no
// alignment, strings as a 7-bit variable-length UTF-8 byte count followed by the bytes, decimals as 16
// bytes (lo, mid, hi, flags). A read that needs more bytes than remain fails with EndOfStreamError and
// consumes nothing; a malformed length prefix or decimal fails with std::runtime_error.
// The stream must outlive the reader. One thread at a time.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

#include "framework/Common/CustomDataStruct/ByteArray.h"
#include "framework/Common/CustomDataStruct/MemoryStream.h"
#include "framework/Common/Decimal.h"

namespace CustomDataStruct {

class EndOfStreamError : public std::runtime_error {
 public:
  EndOfStreamError() : std::runtime_error("Attempted to read past the end of the stream.") {}
};

class BinaryReader {
 public:
  explicit BinaryReader(MemoryStream& stream) : stream_(&stream) {}
  BinaryReader(const BinaryReader&) = delete;
  BinaryReader& operator=(const BinaryReader&) = delete;

  MemoryStream& BaseStream() { return Stream(); }

  bool ReadBoolean() { return Fixed<std::uint8_t>() != 0; }
  std::uint8_t ReadByte() { return Fixed<std::uint8_t>(); }
  std::int8_t ReadSByte() { return static_cast<std::int8_t>(Fixed<std::uint8_t>()); }
  std::int16_t ReadInt16() { return static_cast<std::int16_t>(Fixed<std::uint16_t>()); }
  std::uint16_t ReadUInt16() { return Fixed<std::uint16_t>(); }
  std::int32_t ReadInt32() { return static_cast<std::int32_t>(Fixed<std::uint32_t>()); }
  std::uint32_t ReadUInt32() { return Fixed<std::uint32_t>(); }
  std::int64_t ReadInt64() { return static_cast<std::int64_t>(Fixed<std::uint64_t>()); }
  std::uint64_t ReadUInt64() { return Fixed<std::uint64_t>(); }
  float ReadSingle();
  double ReadDouble();
  Decimal ReadDecimal();
  // One character from its UTF-8 encoding (a malformed sequence reads as U+FFFD).
  char32_t ReadChar();
  // `count` characters.
  std::u32string ReadChars(int count);
  // A length-prefixed UTF-8 string (the bytes as stored).
  std::string ReadString();
  // Exactly `count` bytes as a fresh array.
  ByteArray ReadBytes(int count);
  // Up to dest.size() bytes; returns how many.
  int Read(std::span<std::uint8_t> dest) { return Stream().Read(dest); }
  // An unsigned 7-bit variable-length integer of at most five bytes.
  std::uint32_t Read7BitEncodedInt();
  // The next character without consuming it, or -1 at the end.
  int PeekChar();

  void Close() { stream_ = nullptr; }

 private:
  MemoryStream& Stream() {
    if (!stream_) throw ClosedStreamError();
    return *stream_;
  }
  const std::uint8_t* Need(std::size_t n) {
    const std::uint8_t* p = Stream().Take(n);
    if (!p) throw EndOfStreamError();
    return p;
  }
  template <class U>
  U Fixed() {
    const std::uint8_t* p = Need(sizeof(U));
    U v = 0;
    for (std::size_t i = 0; i < sizeof(U); ++i) v = static_cast<U>(v | static_cast<U>(static_cast<U>(p[i]) << (8 * i)));
    return v;
  }
  MemoryStream* stream_;
};

}  // namespace CustomDataStruct

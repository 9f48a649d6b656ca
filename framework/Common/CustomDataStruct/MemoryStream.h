// MemoryStream: a seekable stream over a fixed-capacity byte array it does not own (a StreamBuffer's
// storage). Its length equals the array's length from the start and never changes: reading up to the
// length always succeeds whatever was written, and a write that would go past the length fails with
// StreamCapacityError before any byte is written. Positions are 64-bit and may be set past the end
// (reads there give nothing, writes fail). After Close() every operation fails with ClosedStreamError.
// The array must outlive the stream. One thread at a time.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>

#include "framework/Common/CustomDataStruct/ByteArray.h"

namespace CustomDataStruct {

class StreamCapacityError : public std::runtime_error {
 public:
  StreamCapacityError() : std::runtime_error("The stream has a fixed capacity and the write does not fit.") {}
};

class ClosedStreamError : public std::runtime_error {
 public:
  ClosedStreamError() : std::runtime_error("The stream is closed.") {}
};

enum class SeekOrigin { Begin = 0, Current = 1, End = 2 };

class MemoryStream {
 public:
  explicit MemoryStream(ByteArray& buffer) : buffer_(&buffer) {}
  MemoryStream(const MemoryStream&) = delete;
  MemoryStream& operator=(const MemoryStream&) = delete;

  bool CanRead() const { return buffer_ != nullptr; }
  bool CanWrite() const { return buffer_ != nullptr; }
  bool CanSeek() const { return buffer_ != nullptr; }

  std::int64_t Length() const { return static_cast<std::int64_t>(Buf().size()); }
  std::int64_t Capacity() const { return Length(); }
  std::int64_t Position() const {
    Buf();
    return position_;
  }
  // Fails with std::out_of_range for a negative position.
  void SetPosition(std::int64_t value);
  // Returns the new position; fails with std::out_of_range when it would be negative.
  std::int64_t Seek(std::int64_t offset, SeekOrigin origin);

  // Copies up to dest.size() bytes from the position on; returns how many (0 at or past the end).
  int Read(std::span<std::uint8_t> dest);
  // The next byte, or -1 at the end.
  int ReadByte();
  // All of src at the position, or nothing and StreamCapacityError when it does not fit.
  void Write(std::span<const std::uint8_t> src);
  void WriteByte(std::uint8_t value);
  void Flush() {}

  // The underlying array itself (no copy).
  ByteArray& GetBuffer() { return Buf(); }
  void Close() { buffer_ = nullptr; }
  bool IsClosed() const { return buffer_ == nullptr; }

  // Bytes left from the position to the end (0 when past it).
  std::int64_t Remaining() const;
  // The next n bytes, advancing past them; null when fewer than n remain (nothing is consumed then).
  const std::uint8_t* Take(std::size_t n);

 private:
  ByteArray& Buf() const {
    if (!buffer_) throw ClosedStreamError();
    return *buffer_;
  }
  ByteArray* buffer_;
  std::int64_t position_ = 0;
};

}  // namespace CustomDataStruct

/*
 * Moves one shared position over a byte array that writes never enlarge. The position may lie
 * beyond the end: reads then find nothing left, while writes throw. Reads and writes check the
 * available room before they touch the position, so a refused call leaves it unchanged.
 */
#include "framework/Common/CustomDataStruct/MemoryStream.h"

#include <cstring>

namespace CustomDataStruct {

void MemoryStream::SetPosition(std::int64_t value) {
  Buf();
  if (value < 0) throw std::out_of_range("The stream position must not be negative.");
  position_ = value;
}

std::int64_t MemoryStream::Seek(std::int64_t offset, SeekOrigin origin) {
  const std::int64_t base = origin == SeekOrigin::Begin ? 0 : origin == SeekOrigin::Current ? Position() : Length();
  std::int64_t target = 0;
  // The sum is checked for overflow here; a negative target is left to SetPosition to reject.
  if (__builtin_add_overflow(base, offset, &target)) throw std::out_of_range("The stream position is out of range.");
  SetPosition(target);
  return position_;
}

std::int64_t MemoryStream::Remaining() const {
  const std::int64_t left = Length() - position_;
  return left > 0 ? left : 0;
}

// Returns a pointer into the stream's own storage, not a copy, so later writes to that range show
// through it.
const std::uint8_t* MemoryStream::Take(std::size_t n) {
  if (static_cast<std::uint64_t>(Remaining()) < n) return nullptr;
  const std::uint8_t* p = Buf().data() + position_;
  position_ += static_cast<std::int64_t>(n);
  return p;
}

int MemoryStream::Read(std::span<std::uint8_t> dest) {
  const std::int64_t left = Remaining();
  // A request larger than the rest is cut down to it: with 3 bytes left, a span of 8 receives 3.
  const std::size_t n = static_cast<std::uint64_t>(left) < dest.size() ? static_cast<std::size_t>(left) : dest.size();
  if (n > 0) std::memcpy(dest.data(), Buf().data() + position_, n);
  position_ += static_cast<std::int64_t>(n);
  return static_cast<int>(n);
}

int MemoryStream::ReadByte() {
  if (Remaining() < 1) return -1;
  return Buf()[static_cast<std::size_t>(position_++)];
}

void MemoryStream::Write(std::span<const std::uint8_t> src) {
  ByteArray& b = Buf();
  // The position is compared first, since past the end the subtraction would be negative and the
  // cast would make it look like ample room.
  if (position_ > Length() || static_cast<std::uint64_t>(Length() - position_) < src.size()) {
    throw StreamCapacityError();
  }
  // memmove allows the source to overlap the stream's own array.
  if (!src.empty()) std::memmove(b.data() + position_, src.data(), src.size());
  position_ += static_cast<std::int64_t>(src.size());
}

void MemoryStream::WriteByte(std::uint8_t value) { Write(std::span<const std::uint8_t>(&value, 1)); }

}  // namespace CustomDataStruct

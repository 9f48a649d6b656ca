/*
 * Guards one fixed-size byte array with two access flags and builds a stream, a reader and a
 * writer over it when each is first asked for. Reader and writer are made on the same stream. The
 * flags are tested on each request, so a pooled buffer can change direction through SetOperate and
 * keep the helpers it has built. CopyFrom and CopyTo bypass the stream and leave its position
 * alone.
 */
#include "framework/Common/CustomDataStruct/StreamBuffer.h"

#include <cstring>
#include <stdexcept>

#include "framework/Common/CustomDataStruct/StreamBufferPool.h"

namespace CustomDataStruct {

namespace {
// Signs are tested before the casts, since a negative int would become a huge std::size_t. An
// offset equal to the array length passes when length is 0.
void CheckRange(std::size_t arrayLength, int offset, int length) {
  if (offset < 0 || length < 0 || static_cast<std::size_t>(offset) + static_cast<std::size_t>(length) > arrayLength) {
    throw std::out_of_range("The offset and length lie outside the array.");
  }
}
}  // namespace

StreamBuffer::StreamBuffer(int bufferSize, bool canWrite, bool canRead) {
  if (bufferSize < 1) throw std::invalid_argument("expectedSize must > 0!");
  mBuffer = ByteArray(static_cast<std::size_t>(bufferSize));
  SetOperate(canWrite, canRead);
}

void StreamBuffer::SetOperate(bool canWrite, bool canRead) {
  // Thrown before either flag is assigned, so a refused change leaves the old flags in force.
  if (!canWrite && mBuffer.empty()) throw std::logic_error("bufferSize must > 0 when can not write");
  canWrite_ = canWrite;
  canRead_ = canRead;
}

MemoryStream& StreamBuffer::memStream() {
  if (!canWrite_ && !canRead_) throw std::logic_error("The stream buffer can not read and can not write!");
  if (!mMemStream) mMemStream = std::make_unique<MemoryStream>(mBuffer);
  return *mMemStream;
}

BinaryReader& StreamBuffer::binaryReader() {
  if (!canRead_) throw std::logic_error("The stream buffer can not read!");
  if (!mBinaryReader) mBinaryReader = std::make_unique<BinaryReader>(memStream());
  return *mBinaryReader;
}

BinaryWriter& StreamBuffer::binaryWriter() {
  if (!canWrite_) throw std::logic_error("The stream buffer can not write!");
  if (!mBinaryWriter) mBinaryWriter = std::make_unique<BinaryWriter>(memStream());
  return *mBinaryWriter;
}

void StreamBuffer::CopyFrom(std::span<const std::uint8_t> source, int sourceOffset, int destOffset, int length) {
  CheckRange(source.size(), sourceOffset, length);
  CheckRange(mBuffer.size(), destOffset, length);
  // A zero length skips the call, as an empty span may carry a null pointer. memmove allows the
  // caller's span to overlap this storage.
  if (length > 0)
    std::memmove(mBuffer.data() + destOffset, source.data() + sourceOffset, static_cast<std::size_t>(length));
}

void StreamBuffer::CopyTo(std::span<std::uint8_t> destination, int sourceOffset, int destOffset, int length) {
  CheckRange(mBuffer.size(), sourceOffset, length);
  CheckRange(destination.size(), destOffset, length);
  if (length > 0)
    std::memmove(destination.data() + destOffset, mBuffer.data() + sourceOffset, static_cast<std::size_t>(length));
}

ByteArray StreamBuffer::ToArray() { return StreamBufferPool::GetBuffer(*this); }

// A length of 0 throws std::invalid_argument, because the pool serves sizes from 1 up.
ByteArray StreamBuffer::ToArray(int start, int length) { return StreamBufferPool::GetBuffer(*this, start, length); }

void StreamBuffer::Dispose() {
  // With no bytes left, StreamBufferPool::RecycleStream ignores this buffer, so a disposed one
  // cannot re-enter the pool.
  mBuffer = ByteArray();
  // The reader, writer and stream are closed but stay allocated until the buffer itself is destroyed:
  // a caller (a script) may still hold one, and must get a "closed" error from it, not freed memory.
  if (mBinaryReader) mBinaryReader->Close();
  if (mBinaryWriter) mBinaryWriter->Close();
  if (mMemStream) mMemStream->Close();
}

}  // namespace CustomDataStruct

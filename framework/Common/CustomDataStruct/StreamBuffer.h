// StreamBuffer: one fixed-size byte array with a stream over it and, on demand, a binary reader and a
// binary writer on that stream. Whether the reader and/or writer may be handed out is set by the
// constructor and SetOperate; GetBuffer, the copies and ToArray work whatever the flags say.
// Buffers usually come from StreamBufferPool::GetStream (shared ownership, so a script that keeps a
// returned buffer keeps valid memory; using a buffer after returning it is still a misuse).
// Failures are thrown: std::invalid_argument / std::logic_error with the texts below, std::out_of_range
// for copies outside the arrays. Not thread-safe: one thread at a time uses a buffer.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "framework/Common/CustomDataStruct/BinaryReader.h"
#include "framework/Common/CustomDataStruct/BinaryWriter.h"
#include "framework/Common/CustomDataStruct/ByteArray.h"
#include "framework/Common/CustomDataStruct/MemoryStream.h"

namespace CustomDataStruct {

class StreamBuffer {
 public:
  // `bufferSize` zero bytes; fails with "expectedSize must > 0!" when bufferSize < 1.
  StreamBuffer(int bufferSize, bool canWrite, bool canRead);
  StreamBuffer(const StreamBuffer&) = delete;
  StreamBuffer& operator=(const StreamBuffer&) = delete;
  ~StreamBuffer() = default;

  // Fails with "bufferSize must > 0 when can not write" when canWrite is false and there is no storage.
  void SetOperate(bool canWrite, bool canRead);
  bool canWrite() const { return canWrite_; }
  bool canRead() const { return canRead_; }
  int size() const { return mBuffer.Length(); }

  // Created on first request; "The stream buffer can not read and can not write!" with both flags false.
  MemoryStream& memStream();
  // "The stream buffer can not read!" when canRead is false.
  BinaryReader& binaryReader();
  // "The stream buffer can not write!" when canWrite is false.
  BinaryWriter& binaryWriter();

  // The storage itself (no copy).
  ByteArray& GetBuffer() { return mBuffer; }
  void CopyFrom(std::span<const std::uint8_t> source, int sourceOffset, int destOffset, int length);
  void CopyTo(std::span<std::uint8_t> destination, int sourceOffset, int destOffset, int length);
  std::int64_t Position() { return memStream().Position(); }
  void SetPosition(std::int64_t offset) { memStream().SetPosition(offset); }
  void ResetStream() { memStream().SetPosition(0); }
  // A pooled copy of the whole buffer (StreamBufferPool::GetBuffer(size)).
  ByteArray ToArray();
  // A pooled copy of [start, start + length).
  ByteArray ToArray(int start, int length);
  // Zeroes every byte; the position stays.
  void ClearBuffer() { mBuffer.Fill(0); }
  // Drops the storage and closes the reader, writer and stream (they stay allocated, answering
  // ClosedStreamError, until the buffer is destroyed). The buffer must not be used afterwards.
  void Dispose();

 private:
  ByteArray mBuffer;
  std::unique_ptr<MemoryStream> mMemStream;
  std::unique_ptr<BinaryReader> mBinaryReader;
  std::unique_ptr<BinaryWriter> mBinaryWriter;
  bool canWrite_ = false;
  bool canRead_ = false;
};

}  // namespace CustomDataStruct

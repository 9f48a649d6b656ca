// StreamBufferPool: process-wide pools of StreamBuffers and of plain byte arrays, each keyed by exact
// size (a request for 1000 bytes is served only by an idle object of exactly 1000 bytes), so that the
// socket client, the battle-message pools and the scripts reuse storage instead of allocating per packet.
// Idle objects are all-zero (zeroed when returned) and buffers sit at position 0. At most
// BUFFER_POOL_SIZE + 1 arrays wait idle (plus the small overshoot of concurrent returns); idle buffers
// are not limited. A taken object belongs to the taker until it is returned; the pool keeps no record
// of objects that are out.
// The batch forms (GetBuffers, RecycleBuffers) behave exactly like the single calls made in order,
// but take the lock once for the whole batch, so a thread moving many small packets does not contend
// with the other pool users once per packet.
// Thread-safe: each pool has its own lock; the idle counts are atomics. Sizes below 1 throw
// std::invalid_argument("expectedSize must > 0!") and change nothing.
#pragma once

#include <memory>
#include <span>
#include <vector>

#include "framework/Common/CustomDataStruct/ByteArray.h"
#include "framework/Common/CustomDataStruct/StreamBuffer.h"

namespace CustomDataStruct {

class StreamBufferPool {
 public:
  static constexpr int BUFFER_POOL_SIZE = 500;

  // An idle buffer of exactly expectedSize bytes with the flags applied, or a new one.
  static std::shared_ptr<StreamBuffer> GetStream(int expectedSize, bool canWrite, bool canRead);
  // Returns a buffer (null or storage-less ones are ignored). Zeroes it and moves it to position 0;
  // a buffer with both flags false throws there and stays out of the pool.
  static void RecycleStream(std::shared_ptr<StreamBuffer> stream);

  // An idle array of exactly expectedSize bytes, or a new zero-filled one.
  static ByteArray GetBuffer(int expectedSize);
  // A pooled array holding a copy of the whole buffer.
  static ByteArray GetBuffer(StreamBuffer& streamBuffer);
  // A pooled array holding bytes [start, start + length) of the buffer (std::out_of_range outside).
  static ByteArray GetBuffer(StreamBuffer& streamBuffer, int start, int length);
  // Null for null, a new empty array for an empty one, otherwise a pooled copy.
  static ByteArray DeepCopy(const ByteArray& bytes);
  // A pooled copy of any bytes (a new empty array for none).
  static ByteArray DeepCopy(std::span<const std::uint8_t> bytes);
  // Returns an array (null or empty ones are ignored); dropped when more than BUFFER_POOL_SIZE are idle.
  static void RecycleBuffer(ByteArray&& buffer);
  // Appends to `out` one array of exactly sizes[i] bytes per entry, in order, as GetBuffer(sizes[i])
  // each; the idle ones are taken in one hold of the lock. A size below 1 throws before anything is
  // taken; on any failure `out` and the pool are as they were.
  static void GetBuffers(std::span<const int> sizes, std::vector<ByteArray>& out);
  // RecycleBuffer for every array, in order, in one hold of the lock; every array is left null.
  static void RecycleBuffers(std::span<ByteArray> buffers);

  // Idle populations (for diagnostics and tests).
  static int streamCount();
  static int bufferCount();
};

}  // namespace CustomDataStruct

// MessageQueue: the IMessageQueue of the socket client (received packets, packets to send).
// Every operation takes the queue's own lock, so any thread may call any of them. Dispose returns the
// queued arrays to the array pool (holding the queue lock, then the pool's); the queue stays usable
// afterwards, and the client disposes it at every stop of its threads.
// The queue holds at most maxBytes() bytes of arrays (unlimited by default): an array that would pass
// the limit is refused, so a peer that floods or never reads cannot make the client hold more.
// It can also keep the arrays its consumer is done with (Recycle) for its producer to fill again
// (TakeSpares), up to maxSpareBytes() bytes (none by default); what does not fit, and at disposal
// what is kept, is freed rather than pooled. The consumer of a flood takes thousands of arrays at a
// time while the producer cuts a batch at a time, so a round trip through the pool, whose idle
// population is capped, would free them on one thread and allocate them again on the other; kept
// here, they cost neither. A kept array is not zeroed: it goes only to the producer, which overwrites
// every byte of it before it queues it again.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <unordered_map>
#include <vector>

#include "framework/Common/CustomDataStruct/SpinMutex.h"
#include "framework/Networks/IMessageQueue.h"

namespace Networks {

class MessageQueue : public IMessageQueue {
 public:
  explicit MessageQueue(std::size_t capacity);
  ~MessageQueue() override;
  MessageQueue(const MessageQueue&) = delete;
  MessageQueue& operator=(const MessageQueue&) = delete;

  bool Add(CustomDataStruct::ByteArray o) override;
  // Appends the arrays of `bytesList` in order, in one hold of the lock, and empties `bytesList`.
  // False when the byte limit stopped it: the arrays before the one that did not fit are queued, that
  // one and the rest go back to the pool.
  bool AddRange(std::vector<CustomDataStruct::ByteArray>& bytesList);
  void MoveTo(std::vector<CustomDataStruct::ByteArray>& bytesList) override;
  // Reads a count kept beside the list, so the once-per-frame test takes no lock; an array being
  // added at that moment is seen by the next test.
  bool Empty() override;
  // Returns every queued array to the pool, frees the kept ones and empties the queue. Every call
  // does so, so what was queued since the last disposal never outlives the next one.
  void Dispose();

  // Consumer: keeps the arrays of `used` for TakeSpares while they fit in maxSpareBytes(), frees the
  // rest, and empties `used`.
  void Recycle(std::vector<CustomDataStruct::ByteArray>& used);
  // Producer: appends to `out` one array of exactly sizes[i] bytes per entry, in order: a kept one,
  // else one from the pool (StreamBufferPool::GetBuffers). Its contents are undefined. On a failure
  // `out` is as it was.
  void TakeSpares(std::span<const int> sizes, std::vector<CustomDataStruct::ByteArray>& out);

  std::size_t maxBytes() const { return mMaxBytes.load(); }
  // What is queued now: arrays and their bytes (a reading of a moving queue).
  std::size_t count() const { return mCount.load(); }
  std::size_t bytes() const;
  void set_maxBytes(std::size_t bytes) { mMaxBytes.store(bytes); }
  std::size_t maxSpareBytes() const { return mMaxSpareBytes.load(); }
  void set_maxSpareBytes(std::size_t bytes) { mMaxSpareBytes.store(bytes); }

 private:
  // Held for a swap or a few moves while the other thread works flat out: spinning, not sleeping.
  mutable CustomDataStruct::SpinMutex mMutex;
  std::vector<CustomDataStruct::ByteArray> mMessageList;
  std::atomic<std::size_t> mCount{0};  // mMessageList.size(), written under mMutex
  std::size_t mBytes = 0;              // sum of the queued arrays' sizes, under mMutex
  std::atomic<std::size_t> mMaxBytes{SIZE_MAX};
  // Kept arrays by length, and the sum of their lengths; under mMutex.
  std::unordered_map<int, std::vector<CustomDataStruct::ByteArray>> mSpare;
  std::size_t mSpareBytes = 0;
  std::atomic<std::size_t> mMaxSpareBytes{0};
  // TakeSpares' note of the entries no kept array served (the producer's thread only).
  std::vector<int> mMissingSizes;
  std::vector<std::size_t> mMissingAt;
  std::vector<CustomDataStruct::ByteArray> mFromPool;
};

}  // namespace Networks

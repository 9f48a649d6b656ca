// MessageQueue: the IMessageQueue of the socket client (received packets, packets to send).
// Every operation takes the queue's own lock, so any thread may call any of them. Dispose returns the
// queued arrays to the array pool (holding the queue lock, then the pool's); the queue stays usable
// afterwards, and the client disposes it at every stop of its threads.
// The queue holds at most maxBytes() bytes of arrays (unlimited by default): an array that would pass
// the limit is refused, so a peer that floods or never reads cannot make the client hold more.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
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
  // Returns every queued array to the pool and empties the queue. Every call does so, so what was
  // queued since the last disposal never outlives the next one.
  void Dispose();

  std::size_t maxBytes() const { return mMaxBytes.load(); }
  // What is queued now: arrays and their bytes (a reading of a moving queue).
  std::size_t count() const { return mCount.load(); }
  std::size_t bytes() const;
  void set_maxBytes(std::size_t bytes) { mMaxBytes.store(bytes); }

 private:
  // Held for a swap or a few moves while the other thread works flat out: spinning, not sleeping.
  mutable CustomDataStruct::SpinMutex mMutex;
  std::vector<CustomDataStruct::ByteArray> mMessageList;
  std::atomic<std::size_t> mCount{0};  // mMessageList.size(), written under mMutex
  std::size_t mBytes = 0;               // sum of the queued arrays' sizes, under mMutex
  std::atomic<std::size_t> mMaxBytes{SIZE_MAX};
};

}  // namespace Networks

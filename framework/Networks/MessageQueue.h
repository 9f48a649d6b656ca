// MessageQueue: the IMessageQueue of the socket client (received packets, packets to send).
// Every operation takes the queue's own lock, so any thread may call any of them. Dispose returns the
// queued arrays to the array pool (holding the queue lock, then the pool's); the queue stays usable
// afterwards, and the client disposes it at every stop of its threads.
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <vector>

#include "framework/Networks/IMessageQueue.h"

namespace Networks {

class MessageQueue : public IMessageQueue {
 public:
  explicit MessageQueue(std::size_t capacity);
  ~MessageQueue() override;
  MessageQueue(const MessageQueue&) = delete;
  MessageQueue& operator=(const MessageQueue&) = delete;

  void Add(CustomDataStruct::ByteArray o) override;
  // Appends every array of `bytesList` in order, in one hold of the lock, and empties `bytesList`.
  void AddRange(std::vector<CustomDataStruct::ByteArray>& bytesList);
  void MoveTo(std::vector<CustomDataStruct::ByteArray>& bytesList) override;
  // Reads a count kept beside the list, so the once-per-frame test takes no lock; an array being
  // added at that moment is seen by the next test.
  bool Empty() override;
  // Returns every queued array to the pool and empties the queue. Every call does so, so what was
  // queued since the last disposal never outlives the next one.
  void Dispose();

 private:
  std::mutex mMutex;
  std::vector<CustomDataStruct::ByteArray> mMessageList;
  std::atomic<std::size_t> mCount{0};  // mMessageList.size(), written under mMutex
};

}  // namespace Networks

// MessageQueue: the IMessageQueue of the socket client (received packets, packets to send).
// Every operation takes the queue's own lock, so any thread may call any of them. Dispose returns the
// queued arrays to the array pool (holding the queue lock, then the pool's); the queue stays usable
// afterwards, and the client disposes it at every stop of its threads.
#pragma once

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
  void MoveTo(std::vector<CustomDataStruct::ByteArray>& bytesList) override;
  bool Empty() override;
  // Returns every queued array to the pool and empties the queue. Every call does so, so what was
  // queued since the last disposal never outlives the next one.
  void Dispose();

 private:
  std::mutex mMutex;
  std::vector<CustomDataStruct::ByteArray> mMessageList;
};

}  // namespace Networks

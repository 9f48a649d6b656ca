// IMessageQueue: a locked queue of byte arrays between one producing and one consuming thread.
// The arrays are pooled (StreamBufferPool); whoever takes one out returns it to the pool when done.
#pragma once

#include <vector>

#include "framework/Common/CustomDataStruct/ByteArray.h"

namespace Networks {

class IMessageQueue {
 public:
  virtual ~IMessageQueue() = default;
  // Appends one array; the queue owns it until it is moved out. False when the array would take the
  // queue past its byte limit: then the array goes back to the pool and the queue is unchanged.
  virtual bool Add(CustomDataStruct::ByteArray o) = 0;
  // Appends every queued array to `bytesList` in order and empties the queue, in one hold of the lock.
  virtual void MoveTo(std::vector<CustomDataStruct::ByteArray>& bytesList) = 0;
  virtual bool Empty() = 0;
};

}  // namespace Networks

#include "framework/Networks/MessageQueue.h"

#include "framework/Common/CustomDataStruct/StreamBufferPool.h"

namespace Networks {

using CustomDataStruct::ByteArray;
using CustomDataStruct::StreamBufferPool;

MessageQueue::MessageQueue(std::size_t capacity) { mMessageList.reserve(capacity); }

MessageQueue::~MessageQueue() { Dispose(); }

void MessageQueue::Add(ByteArray o) {
  std::lock_guard lock(mMutex);
  mMessageList.push_back(std::move(o));
}

void MessageQueue::MoveTo(std::vector<ByteArray>& bytesList) {
  std::lock_guard lock(mMutex);
  for (ByteArray& bytes : mMessageList) bytesList.push_back(std::move(bytes));
  mMessageList.clear();
}

bool MessageQueue::Empty() {
  std::lock_guard lock(mMutex);
  return mMessageList.empty();
}

void MessageQueue::Dispose() {
  std::lock_guard lock(mMutex);
  for (ByteArray& bytes : mMessageList) StreamBufferPool::RecycleBuffer(std::move(bytes));
  mMessageList.clear();
}

}  // namespace Networks

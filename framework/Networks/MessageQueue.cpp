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
  mCount.store(mMessageList.size());
}

void MessageQueue::AddRange(std::vector<ByteArray>& bytesList) {
  if (bytesList.empty()) return;
  std::lock_guard lock(mMutex);
  if (mMessageList.empty()) {
    // Handing the whole list over keeps the hold short; the caller gets the queue's empty storage.
    mMessageList.swap(bytesList);
  } else {
    for (ByteArray& bytes : bytesList) mMessageList.push_back(std::move(bytes));
    bytesList.clear();
  }
  mCount.store(mMessageList.size());
}

void MessageQueue::MoveTo(std::vector<ByteArray>& bytesList) {
  std::lock_guard lock(mMutex);
  if (bytesList.empty()) {
    mMessageList.swap(bytesList);
  } else {
    for (ByteArray& bytes : mMessageList) bytesList.push_back(std::move(bytes));
    mMessageList.clear();
  }
  mCount.store(0);
}

bool MessageQueue::Empty() { return mCount.load() == 0; }

void MessageQueue::Dispose() {
  std::lock_guard lock(mMutex);
  StreamBufferPool::RecycleBuffers(mMessageList);
  mMessageList.clear();
  mCount.store(0);
}

}  // namespace Networks

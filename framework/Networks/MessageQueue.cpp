#include "framework/Networks/MessageQueue.h"

#include <algorithm>
#include <span>

#include "framework/Common/CustomDataStruct/StreamBufferPool.h"

namespace Networks {

using CustomDataStruct::ByteArray;
using CustomDataStruct::StreamBufferPool;

MessageQueue::MessageQueue(std::size_t capacity) { mMessageList.reserve(capacity); }

MessageQueue::~MessageQueue() { Dispose(); }

bool MessageQueue::Add(ByteArray o) {
  {
    std::lock_guard lock(mMutex);
    if (o.size() <= mMaxBytes.load() - std::min(mBytes, mMaxBytes.load())) {
      mBytes += o.size();
      mMessageList.push_back(std::move(o));
      mCount.store(mMessageList.size());
      return true;
    }
  }
  StreamBufferPool::RecycleBuffer(std::move(o));
  return false;
}

bool MessageQueue::AddRange(std::vector<ByteArray>& bytesList) {
  if (bytesList.empty()) return true;
  std::size_t fits = 0;
  bool all = false;
  {
    std::lock_guard lock(mMutex);
    const std::size_t limit = mMaxBytes.load();
    std::size_t bytes = mBytes;
    while (fits < bytesList.size() && bytesList[fits].size() <= limit - std::min(bytes, limit)) {
      bytes += bytesList[fits].size();
      ++fits;
    }
    mBytes = bytes;
    all = fits == bytesList.size();
    if (mMessageList.empty() && all) {
      // Handing the whole list over keeps the hold short; the caller gets the queue's empty storage.
      mMessageList.swap(bytesList);
    } else {
      for (std::size_t i = 0; i < fits; ++i) mMessageList.push_back(std::move(bytesList[i]));
    }
    mCount.store(mMessageList.size());
  }
  if (!all) StreamBufferPool::RecycleBuffers(std::span(bytesList).subspan(fits));
  bytesList.clear();
  return all;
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
  mBytes = 0;
}

bool MessageQueue::Empty() { return mCount.load() == 0; }

std::size_t MessageQueue::bytes() const {
  std::lock_guard lock(mMutex);
  return mBytes;
}

void MessageQueue::Dispose() {
  std::lock_guard lock(mMutex);
  StreamBufferPool::RecycleBuffers(mMessageList);
  mMessageList.clear();
  mCount.store(0);
  mBytes = 0;
}

}  // namespace Networks

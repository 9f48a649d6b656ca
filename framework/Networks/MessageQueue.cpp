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
  // The array is still whole here, because it is moved from only in the accepting branch, and the
  // queue lock is already released.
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
    // Stops at the first array that does not fit, which keeps the order: with limit 100, 70 queued
    // and sizes 20, 20, 5, only the first goes in.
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
  // The kept arrays are freed, not pooled: a connection's leftovers, often of lengths nobody asks for
  // again, would fill the pool's idle population, which is capped by count, and leave no room for
  // the arrays the scripts and the send path use.
  mSpare.clear();
  mSpareBytes = 0;
}

void MessageQueue::Recycle(std::vector<ByteArray>& used) {
  std::size_t kept = 0;
  {
    std::lock_guard lock(mMutex);
    const std::size_t limit = mMaxSpareBytes.load();
    int length = 0;
    std::vector<ByteArray>* list = nullptr;
    for (; kept < used.size(); ++kept) {
      ByteArray& a = used[kept];
      if (a.isNull() || a.empty()) continue;
      if (a.size() > limit - std::min(mSpareBytes, limit)) break;
      // Packets of one stream mostly share a few lengths: the list is looked up only when it changes.
      if (a.Length() != length) {
        length = a.Length();
        list = &mSpare[length];
      }
      mSpareBytes += a.size();
      list->push_back(std::move(a));
    }
  }
  // What does not fit is freed (with `used`), not pooled, for the reason Dispose gives.
  used.clear();
}

void MessageQueue::TakeSpares(std::span<const int> sizes, std::vector<ByteArray>& out) {
  const std::size_t first = out.size();
  out.resize(first + sizes.size());
  mMissingSizes.clear();
  mMissingAt.clear();
  {
    std::lock_guard lock(mMutex);
    int length = 0;
    std::vector<ByteArray>* list = nullptr;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      if (sizes[i] != length || list == nullptr) {
        length = sizes[i];
        auto it = mSpare.find(length);
        list = it == mSpare.end() ? nullptr : &it->second;
      }
      if (list == nullptr || list->empty()) {
        mMissingSizes.push_back(sizes[i]);
        mMissingAt.push_back(first + i);
        continue;
      }
      mSpareBytes -= list->back().size();
      out[first + i] = std::move(list->back());
      list->pop_back();
    }
  }
  if (mMissingSizes.empty()) return;
  try {
    mFromPool.clear();
    StreamBufferPool::GetBuffers(mMissingSizes, mFromPool);
  } catch (...) {
    // What was taken goes back where it came from (kept arrays fit again: the room they left is free).
    std::vector<ByteArray> taken;
    for (std::size_t i = first; i < out.size(); ++i)
      if (!out[i].isNull()) taken.push_back(std::move(out[i]));
    out.resize(first);
    Recycle(taken);
    throw;
  }
  for (std::size_t j = 0; j < mMissingAt.size(); ++j) out[mMissingAt[j]] = std::move(mFromPool[j]);
  mFromPool.clear();
}

}  // namespace Networks

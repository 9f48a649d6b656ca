#include "framework/Common/CustomDataStruct/StreamBufferPool.h"

#include "framework/Common/CustomDataStruct/RingQueue.h"
#include "framework/Common/CustomDataStruct/SpinMutex.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

namespace CustomDataStruct {

namespace {

struct Pools {
  std::mutex streamLock;
  std::unordered_map<int, RingQueue<std::shared_ptr<StreamBuffer>>> streamPool;
  std::atomic<int> streamCount{0};
  // The socket client's receive thread takes arrays while the main thread returns them, each a batch
  // at a time: a spinning lock keeps their overlaps off the sleep-and-wake path.
  SpinMutex bufferLock;
  std::unordered_map<int, RingQueue<ByteArray>> bufferPool;
  std::atomic<int> bufferCount{0};
};

// Created at first use and never destroyed, so worker threads may still return objects at exit.
Pools& P() {
  static Pools* pools = new Pools;
  return *pools;
}

void CheckSize(int expectedSize) {
  if (expectedSize < 1) throw std::invalid_argument("expectedSize must > 0!");
}

}  // namespace

std::shared_ptr<StreamBuffer> StreamBufferPool::GetStream(int expectedSize, bool canWrite, bool canRead) {
  CheckSize(expectedSize);
  Pools& p = P();
  std::shared_ptr<StreamBuffer> taken;
  {
    std::lock_guard<std::mutex> lock(p.streamLock);
    auto& queue = p.streamPool[expectedSize];
    if (!queue.empty()) {
      taken = queue.front();
      // The flags are checked before the buffer leaves the queue, so a failure changes nothing.
      taken->SetOperate(canWrite, canRead);
      queue.pop_front();
      p.streamCount.fetch_sub(1);
    }
  }
  if (!taken) taken = std::make_shared<StreamBuffer>(expectedSize, canWrite, canRead);
  return taken;
}

void StreamBufferPool::RecycleStream(std::shared_ptr<StreamBuffer> stream) {
  if (!stream || stream->GetBuffer().isNull() || stream->GetBuffer().empty()) return;
  Pools& p = P();
  std::lock_guard<std::mutex> lock(p.streamLock);
  auto& queue = p.streamPool[stream->size()];
  stream->ClearBuffer();
  stream->ResetStream();
  p.streamCount.fetch_add(1);
  queue.push_back(std::move(stream));
}

ByteArray StreamBufferPool::GetBuffer(int expectedSize) {
  CheckSize(expectedSize);
  Pools& p = P();
  {
    std::lock_guard<SpinMutex> lock(p.bufferLock);
    auto& queue = p.bufferPool[expectedSize];
    if (!queue.empty()) {
      ByteArray a = std::move(queue.front());
      queue.pop_front();
      p.bufferCount.fetch_sub(1);
      return a;
    }
  }
  return ByteArray(static_cast<std::size_t>(expectedSize));
}

ByteArray StreamBufferPool::GetBuffer(StreamBuffer& streamBuffer) {
  return GetBuffer(streamBuffer, 0, streamBuffer.size());
}

ByteArray StreamBufferPool::GetBuffer(StreamBuffer& streamBuffer, int start, int length) {
  const ByteArray& src = streamBuffer.GetBuffer();
  if (start < 0 || length < 0 || static_cast<std::size_t>(start) + static_cast<std::size_t>(length) > src.size()) {
    throw std::out_of_range("The offset and length lie outside the array.");
  }
  ByteArray a = GetBuffer(length);
  std::memcpy(a.data(), src.data() + start, static_cast<std::size_t>(length));
  return a;
}

ByteArray StreamBufferPool::DeepCopy(const ByteArray& bytes) {
  if (bytes.isNull()) return ByteArray();
  return DeepCopy(bytes.span());
}

ByteArray StreamBufferPool::DeepCopy(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return ByteArray(0);
  ByteArray a = GetBuffer(static_cast<int>(bytes.size()));
  std::memcpy(a.data(), bytes.data(), bytes.size());
  return a;
}

void StreamBufferPool::RecycleBuffer(ByteArray&& buffer) {
  if (buffer.isNull() || buffer.empty()) return;
  Pools& p = P();
  // Checked outside the lock: concurrent returns may let a few extra arrays in.
  if (p.bufferCount.load() > BUFFER_POOL_SIZE) {
    buffer = ByteArray();
    return;
  }
  ByteArray a = std::move(buffer);
  a.Fill(0);
  std::lock_guard<SpinMutex> lock(p.bufferLock);
  auto& queue = p.bufferPool[a.Length()];
  p.bufferCount.fetch_add(1);
  queue.push_back(std::move(a));
}

void StreamBufferPool::GetBuffers(std::span<const int> sizes, std::vector<ByteArray>& out) {
  for (const int size : sizes) CheckSize(size);
  Pools& p = P();
  const std::size_t first = out.size();
  out.resize(first + sizes.size());
  {
    std::lock_guard<SpinMutex> lock(p.bufferLock);
    // Packets of one stream mostly share a few lengths: the queue is looked up again only when the
    // length changes.
    int queueSize = 0;
    RingQueue<ByteArray>* queue = nullptr;
    int taken = 0;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      if (sizes[i] != queueSize) {
        queueSize = sizes[i];
        queue = &p.bufferPool[queueSize];
      }
      if (queue->empty()) continue;
      out[first + i] = std::move(queue->front());
      queue->pop_front();
      ++taken;
    }
    if (taken > 0) p.bufferCount.fetch_sub(taken);
  }
  try {
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      if (out[first + i].isNull()) out[first + i] = ByteArray(static_cast<std::size_t>(sizes[i]));
    }
  } catch (...) {
    RecycleBuffers(std::span<ByteArray>(out).subspan(first));
    out.resize(first);
    throw;
  }
}

void StreamBufferPool::RecycleBuffers(std::span<ByteArray> buffers) {
  Pools& p = P();
  // The arrays that would find the pool full are freed, and the others zeroed, before the lock.
  const int idle = p.bufferCount.load();
  int kept = 0;
  for (ByteArray& a : buffers) {
    if (a.isNull() || a.empty()) continue;
    if (idle + kept > BUFFER_POOL_SIZE) {
      a = ByteArray();
    } else {
      a.Fill(0);
      ++kept;
    }
  }
  if (kept == 0) return;
  {
    std::lock_guard<SpinMutex> lock(p.bufferLock);
    // Other threads may have returned arrays since the count was read: the limit is checked again.
    // The count follows every array that went in, also when a queue fails to grow.
    struct Added {
      std::atomic<int>& count;
      int n = 0;
      ~Added() { count.fetch_add(n); }
    } added{p.bufferCount};
    const int count = p.bufferCount.load();
    int queueSize = 0;
    RingQueue<ByteArray>* queue = nullptr;
    for (ByteArray& a : buffers) {
      if (a.isNull() || a.empty()) continue;
      if (count + added.n > BUFFER_POOL_SIZE) break;
      if (a.Length() != queueSize) {
        queueSize = a.Length();
        queue = &p.bufferPool[queueSize];
      }
      queue->push_back(std::move(a));
      ++added.n;
    }
  }
  // What did not fit after all is freed outside the lock.
  for (ByteArray& a : buffers) a = ByteArray();
}

int StreamBufferPool::streamCount() { return P().streamCount.load(); }
int StreamBufferPool::bufferCount() { return P().bufferCount.load(); }

}  // namespace CustomDataStruct

// ProtoPoolBase<T>: the pool of one message type T: a first-in-first-out queue of idle, cleared
// messages, at most POOL_SIZE_LIMIT (1000) of them; a message returned to a full pool is freed.
// Recycling hands the children to their pools first (RecycleChildren), then clears the message's fields
// (ClearNetData) and the unrecognised fields it retained from its last decode, then queues it (with the
// rest of its tree, see RecycleBatch). The queue
// is a ring over storage that is kept, so taking and returning allocate nothing once the pool is warm.
// Thread-safe: `mutex` guards the queue (Get, the queuing step of Recycle, Dispose); RecycleChildren
// and ClearNetData run outside it on a message that the caller owns.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <span>
#include <utility>
#include <vector>

#include "framework/Battle/IProtoPool.h"
#include "framework/Battle/ProtoErrors.h"
#include "framework/Battle/RecycleBatch.h"

namespace battle {

template <class T>
class ProtoPoolBase : public IProtoPool, private RecycleBatch::Queue {
 public:
  static constexpr int POOL_SIZE_LIMIT = 1000;

  ProtoPoolBase() : pool(kInitialCapacity) {}

  std::unique_ptr<ProtoMessage> Get() override { return Take(); }

  // Get, typed: the oldest idle message, or a new one.
  std::unique_ptr<T> Take() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (count > 0) {
        std::unique_ptr<T> data = std::move(pool[head]);
        head = Wrap(head + 1);
        --count;
        return data;
      }
    }
    return std::make_unique<T>();
  }

  // The children and the message are queued when the outermost Recycle on this thread ends, each
  // pool's share in one hold of its lock (RecycleBatch).
  void Recycle(std::unique_ptr<ProtoMessage> data) override {
    T* message = MessageAs<T>(data.get());
    if (!message) return;
    RecycleBatch& batch = RecycleBatch::Current();
    RecycleBatch::Scope scope(batch);
    RecycleChildren(*message);
    ClearNetData(*message);
    message->ClearUnknownFields();
    batch.Add(this, std::move(data));
  }

  // Takes up to n idle messages, oldest first, in one hold; answers how many.
  std::size_t TakeMany(std::unique_ptr<ProtoMessage>* out, std::size_t n) override {
    std::lock_guard<std::mutex> lock(mutex);
    const std::size_t k = n < count ? n : count;
    for (std::size_t i = 0; i < k; ++i) {
      out[i] = std::move(pool[head]);
      head = Wrap(head + 1);
    }
    count -= k;
    return k;
  }

  // Puts messages that TakeMany handed out and nobody used back at the front, in their order, so the
  // queue reads as if they had never left; what does not fit under the limit stays with the caller.
  void ReturnUnused(std::unique_ptr<ProtoMessage>* items, std::size_t n) override {
    std::lock_guard<std::mutex> lock(mutex);
    for (std::size_t i = n; i-- > 0;) {
      if (!MessageAs<T>(items[i].get()) || count >= static_cast<std::size_t>(POOL_SIZE_LIMIT)) continue;
      if (count == pool.size()) Grow();
      head = Wrap(head + pool.size() - 1);
      pool[head].reset(static_cast<T*>(items[i].release()));
      ++count;
    }
  }

  void ClearData(ProtoMessage* data) override {
    if (T* message = MessageAs<T>(data)) ClearNetData(*message);
  }

  std::unique_ptr<ProtoMessage> DeepCopy(const ProtoMessage*) override { throw NotImplementedError(); }

  void Dispose() override {
    // The fresh ring is made before locking; its size must not be read from `pool`, which another
    // thread may be growing under the lock.
    std::vector<std::unique_ptr<T>> dropped(kInitialCapacity);
    {
      std::lock_guard<std::mutex> lock(mutex);
      dropped.swap(pool);
      head = 0;
      count = 0;
    }
    // `dropped` frees the idle messages outside the lock.
  }

  // The number of idle messages.
  int Count() const {
    std::lock_guard<std::mutex> lock(mutex);
    return static_cast<int>(count);
  }

 protected:
  // Hands every child of `data` to its own pool (and a payload to the byte-array pool).
  virtual void RecycleChildren(T& data) = 0;
  // Resets the declared fields; lists are emptied, not replaced.
  virtual void ClearNetData(T& data) = 0;

 private:
  static constexpr std::size_t kInitialCapacity = 32;  // a power of two, and the ring only doubles

  // i modulo the ring's size, which is a power of two.
  std::size_t Wrap(std::size_t i) const { return i & (pool.size() - 1); }

  void QueueBatch(std::span<std::unique_ptr<ProtoMessage>> messages) override {
    std::lock_guard<std::mutex> lock(mutex);
    for (std::unique_ptr<ProtoMessage>& m : messages) {
      if (count >= static_cast<std::size_t>(POOL_SIZE_LIMIT)) return;  // the rest are dropped: freed with the batch
      if (count == pool.size()) Grow();
      pool[Wrap(head + count)].reset(static_cast<T*>(m.release()));
      ++count;
    }
  }

  void Grow() {
    std::vector<std::unique_ptr<T>> bigger(pool.size() * 2);
    for (std::size_t i = 0; i < count; ++i) bigger[i] = std::move(pool[Wrap(head + i)]);
    pool.swap(bigger);
    head = 0;
  }

  mutable std::mutex mutex;
  std::vector<std::unique_ptr<T>> pool;  // ring: `count` idle messages from `head` on
  std::size_t head = 0;
  std::size_t count = 0;
};

}  // namespace battle

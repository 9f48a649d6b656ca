// ProtoPoolBase<T>: the pool of one message type T: a first-in-first-out queue of idle, cleared
// messages, at most POOL_SIZE_LIMIT (1000) of them; a message returned to a full pool is freed.
// Recycling hands the children to their pools first (RecycleChildren), then clears the message's fields
// (ClearNetData) and the unrecognised fields it retained from its last decode, then queues it. The queue
// is a ring over storage that is kept, so taking and returning allocate nothing once the pool is warm.
// Thread-safe: `mutex` guards the queue (Get, the queuing step of Recycle, Dispose); RecycleChildren
// and ClearNetData run outside it on a message that the caller owns.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "framework/Battle/IProtoPool.h"
#include "framework/Battle/ProtoErrors.h"

namespace battle {

template <class T>
class ProtoPoolBase : public IProtoPool {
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
        head = (head + 1) % pool.size();
        --count;
        return data;
      }
    }
    return std::make_unique<T>();
  }

  void Recycle(std::unique_ptr<ProtoMessage> data) override {
    T* message = MessageAs<T>(data.get());
    if (!message) return;
    RecycleChildren(*message);
    ClearNetData(*message);
    message->ClearUnknownFields();
    data.release();
    std::unique_ptr<T> owned(message);
    std::lock_guard<std::mutex> lock(mutex);
    if (count >= static_cast<std::size_t>(POOL_SIZE_LIMIT)) return;  // dropped: freed on return
    if (count == pool.size()) Grow();
    pool[(head + count) % pool.size()] = std::move(owned);
    ++count;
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
  static constexpr std::size_t kInitialCapacity = 32;

  void Grow() {
    std::vector<std::unique_ptr<T>> bigger(pool.size() * 2);
    for (std::size_t i = 0; i < count; ++i) bigger[i] = std::move(pool[(head + i) % pool.size()]);
    pool.swap(bigger);
    head = 0;
  }

  mutable std::mutex mutex;
  std::vector<std::unique_ptr<T>> pool;  // ring: `count` idle messages from `head` on
  std::size_t head = 0;
  std::size_t count = 0;
};

}  // namespace battle

// ObjPool<T>: the one process-wide pool of T objects (T default-constructible). Get() hands out a free
// object or a new one; Release(obj) takes it back while fewer than POOL_SIZE_LIMIT (1000) are free and
// deletes it otherwise. Objects are not reset: a caller that needs a clean object resets it.
// Ownership: a taken object belongs to the taker until it is released (or deleted by the taker); free
// objects belong to the pool, which lives for the process. Dispose() does nothing (free objects stay
// for reuse after a scene load).
// Thread-safe: Get takes the registry lock, then the pool's lock; Release only the pool's lock.
#pragma once

#include <mutex>

#include "framework/Common/CustomDataStruct/ObjPoolBase.h"
#include "framework/Common/CustomDataStruct/RingQueue.h"

namespace CustomDataStruct {

template <class T>
class ObjPool : public ObjPoolBase {
 public:
  static constexpr int POOL_SIZE_LIMIT = 1000;

  // The pool, created and registered on first use.
  static ObjPool& Instance() {
    std::lock_guard<std::mutex> lock(instanceListLock());
    if (!instance) {
      instance = new ObjPool();  // lives for the process
      instanceList().push_back(instance);
    }
    return *instance;
  }

  static T* Get() {
    ObjPool& p = Instance();
    {
      std::lock_guard<std::mutex> lock(p.poolLock);
      if (!p.pool.empty()) {
        T* obj = p.pool.front();
        p.pool.pop_front();
        return obj;
      }
    }
    return new T();
  }

  void Release(T* obj) {
    if (!obj) return;
    {
      std::lock_guard<std::mutex> lock(poolLock);
      if (static_cast<int>(pool.size()) < POOL_SIZE_LIMIT) {
        pool.push_back(obj);
        return;
      }
    }
    delete obj;
  }
  void Release(void* obj) override { Release(static_cast<T*>(obj)); }
  void Dispose() override {}

  // Free objects now (diagnostics and tests).
  int FreeCount() {
    std::lock_guard<std::mutex> lock(poolLock);
    return static_cast<int>(pool.size());
  }

 private:
  ObjPool() = default;
  static inline ObjPool* instance = nullptr;
  std::mutex poolLock;
  RingQueue<T*> pool;
};

}  // namespace CustomDataStruct

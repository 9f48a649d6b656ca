// ObjPoolBase: the common base of the generic object pools ObjPool<T>, and the registry of every pool
// created so far. Cleanup() (run after each scene load) calls Dispose() on every registered pool and
// then forgets them all; a forgotten pool keeps working but is not registered again.
// Thread-safe: the registry has its own lock, taken before any pool's lock and never after it.
#pragma once

#include <mutex>
#include <vector>

namespace CustomDataStruct {

class ObjPoolBase {
 public:
  virtual ~ObjPoolBase() = default;
  // Takes back an object of this pool's type (obj must point to that type). Ownership passes to the pool.
  virtual void Release(void* obj) = 0;
  virtual void Dispose() = 0;

  static void Cleanup();
  // Pools registered now (diagnostics and tests).
  static int RegisteredCount();

 protected:
  static std::mutex& instanceListLock();
  static std::vector<ObjPoolBase*>& instanceList();
};

}  // namespace CustomDataStruct

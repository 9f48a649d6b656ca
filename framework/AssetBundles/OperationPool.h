// PooledOperation: the life of an operation handed out by an OperationPool, which the resource manager
// may also hold while it drives it ("tracked": in one of the manager's lists). The owner's Dispose sends
// it back to the pool at once unless the manager tracks it; then the Dispose is only recorded, and the
// manager disposes it for real when it lets go (Untrack answers true). So its references are released
// under its own name and it is never handed out twice.
//
// OperationPool<T>: the pool and running sequence number of one operation class.
// Get hands out the oldest spent object (first in, first out) or creates a new one numbered with the
// incremented sequence; Recycle takes a spent object back (a second Recycle of an object already in the
// pool is ignored, so a double Dispose can never hand one object to two takers). The pool owns every
// object it ever created, for the life of the process. Main thread only; not synchronised.
#pragma once

#include <deque>
#include <memory>
#include <vector>

namespace AssetBundles {

template <class T>
class OperationPool;

class PooledOperation {
 public:
  // True from Dispose until the pool hands it out again: it must not be used meanwhile.
  bool isDisposed() const { return pooled_ || disposeWhenReleased_; }
  // The manager holds it from now on (until Untrack).
  void Track() { tracked_ = true; }
  // The manager lets go of it. True when its owner disposed it meanwhile: the manager then Disposes it.
  bool Untrack() {
    tracked_ = false;
    return disposeWhenReleased_;
  }

 protected:
  // For Init: a new life, not disposed.
  void Revive() { disposeWhenReleased_ = false; }
  // For Dispose: true when the manager still holds it (the Dispose is recorded; finish what may be
  // finished early and return without recycling), false when it may go back to the pool now.
  bool DeferDispose() {
    disposeWhenReleased_ = tracked_;
    return tracked_;
  }
  // True once its owner disposed it while the manager held it.
  bool disposeRequested() const { return disposeWhenReleased_; }

 private:
  template <class T>
  friend class OperationPool;
  bool pooled_ = false;               // idle in the pool
  bool tracked_ = false;              // in one of the manager's lists
  bool disposeWhenReleased_ = false;  // disposed by its owner while tracked
};

template <class T>
class OperationPool {
 public:
  T* Get() {
    if (!idle_.empty()) {
      T* t = idle_.front();
      idle_.pop_front();
      t->pooled_ = false;
      return t;
    }
    ++sequence;
    owned_.push_back(std::unique_ptr<T>(new T(sequence)));
    return owned_.back().get();
  }
  void Recycle(T* t) {
    if (!t || t->pooled_) return;
    t->pooled_ = true;
    idle_.push_back(t);
  }
  std::size_t idleCount() const { return idle_.size(); }

  int sequence = 0;

 private:
  std::deque<T*> idle_;
  std::vector<std::unique_ptr<T>> owned_;
};

}  // namespace AssetBundles

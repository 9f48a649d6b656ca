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

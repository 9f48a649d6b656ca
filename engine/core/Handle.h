// Handle<T>: a weak reference to a scene object or component.
// The scene owns its objects; everybody else keeps a Handle. get() answers the object while it lives and
// null once its destruction has taken effect (end of the frame of Destroy, or DestroyImmediate), even if
// the memory is still held elsewhere for a moment. Main thread only, like every scene object.
#pragma once

#include <memory>

#include "engine/core/Object.h"

namespace engine {

class Object;

template <class T>
class Handle {
 public:
  Handle() = default;
  Handle(std::nullptr_t) {}
  Handle(T* p) { reset(p); }
  template <class U>
  Handle(const Handle<U>& other) {
    reset(other.get());
  }

  void reset(T* p = nullptr) {
    ptr_ = p;
    if (p) {
      ref_ = static_cast<const Object*>(p)->weak_from_this();
    } else {
      ref_.reset();
    }
  }

  // The object, or null once destroyed (or never set).
  T* get() const {
    if (!ptr_ || ref_.expired() || static_cast<const Object*>(ptr_)->IsDestroyed()) return nullptr;
    return ptr_;
  }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }

  // Identity of the referenced object (also after it was destroyed).
  bool operator==(const Handle& o) const { return ptr_ == o.ptr_; }
  bool operator==(const T* p) const { return get() == p; }

 private:
  std::weak_ptr<const Object> ref_;
  T* ptr_ = nullptr;
};

}  // namespace engine

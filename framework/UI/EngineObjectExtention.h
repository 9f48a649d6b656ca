// EngineObjectExtention: the null test for engine objects that also sees destroyed ones. A scene object
// whose destruction has taken effect is still memory somebody may hold (a handle, a script's userdata)
// but counts as none. Main thread only.
#pragma once

#include "engine/core/Handle.h"
#include "engine/core/Object.h"

class EngineObjectExtention {
 public:
  static bool IsNull(const engine::Object* obj) { return obj == nullptr || obj->IsDestroyed(); }
  template <class T>
  static bool IsNull(const engine::Handle<T>& obj) {
    return obj.get() == nullptr;
  }
};

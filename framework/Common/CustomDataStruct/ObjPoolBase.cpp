/*
 * Holds the list of pools and the mutex that guards it, both created on first call so that static
 * initialisation order does not matter.
 */
#include "framework/Common/CustomDataStruct/ObjPoolBase.h"

namespace CustomDataStruct {

std::mutex& ObjPoolBase::instanceListLock() {
  // Never deleted, so it outlives static destructors.
  static std::mutex* lock = new std::mutex;
  return *lock;
}

std::vector<ObjPoolBase*>& ObjPoolBase::instanceList() {
  static auto* list = new std::vector<ObjPoolBase*>;
  return *list;
}

void ObjPoolBase::Cleanup() {
  std::lock_guard<std::mutex> lock(instanceListLock());
  for (ObjPoolBase* pool : instanceList()) pool->Dispose();
  instanceList().clear();
}

int ObjPoolBase::RegisteredCount() {
  std::lock_guard<std::mutex> lock(instanceListLock());
  return static_cast<int>(instanceList().size());
}

}  // namespace CustomDataStruct

/*
 * Recycles value boxes through one locked queue that grows as needed. A std::any is dispatched on
 * its exact run-time type to the typed Get, and a type outside the list is boxed as a std::any.
 * Release() sends the value's holder back to its own pool and the emptied box to the queue, so a
 * box pointer must not be used after that.
 */
#include "framework/Common/CustomDataStruct/ValueObject.h"

#include "framework/Common/CustomDataStruct/RingQueue.h"

namespace CustomDataStruct {

namespace {

struct BoxQueue {
  std::mutex lock;
  RingQueue<ValueObject*> queue;
};

BoxQueue& Boxes() {
  static BoxQueue* q = new BoxQueue;  // lives for the process
  return *q;
}

template <class T>
bool Is(const std::any& a) {
  return a.type() == typeid(T);
}

}  // namespace

ValueObject* ValueObject::TakeBox() {
  BoxQueue& q = Boxes();
  {
    std::lock_guard<std::mutex> lock(q.lock);
    if (!q.queue.empty()) {
      ValueObject* box = q.queue.front();
      q.queue.pop_front();
      box->mInPool = false;
      return box;
    }
  }
  return new ValueObject();
}

// Must list the same types as Get(). An empty any has type void and matches none.
bool ValueObject::IsValueKind(const std::any& v) {
  return Is<TimeSpan>(v) || Is<Guid>(v) || Is<bool>(v) || Is<char32_t>(v) || Is<std::int8_t>(v) ||
         Is<std::uint8_t>(v) || Is<std::int16_t>(v) || Is<std::uint16_t>(v) || Is<std::int32_t>(v) ||
         Is<std::uint32_t>(v) || Is<std::int64_t>(v) || Is<std::uint64_t>(v) || Is<float>(v) || Is<double>(v) ||
         Is<Decimal>(v) || Is<DateTime>(v);
}

ValueObject* ValueObject::Get(const std::any& v) {
#define VELDRIN_BOX_KIND(T) \
  if (Is<T>(v)) return Get<T>(std::any_cast<T>(v));
  VELDRIN_BOX_KIND(TimeSpan)
  VELDRIN_BOX_KIND(Guid)
  VELDRIN_BOX_KIND(bool)
  VELDRIN_BOX_KIND(char32_t)
  VELDRIN_BOX_KIND(std::int8_t)
  VELDRIN_BOX_KIND(std::uint8_t)
  VELDRIN_BOX_KIND(std::int16_t)
  VELDRIN_BOX_KIND(std::uint16_t)
  VELDRIN_BOX_KIND(std::int32_t)
  VELDRIN_BOX_KIND(std::uint32_t)
  VELDRIN_BOX_KIND(std::int64_t)
  VELDRIN_BOX_KIND(std::uint64_t)
  VELDRIN_BOX_KIND(float)
  VELDRIN_BOX_KIND(double)
  VELDRIN_BOX_KIND(Decimal)
  VELDRIN_BOX_KIND(DateTime)
#undef VELDRIN_BOX_KIND
  return Get<std::any>(v);
}

std::any ValueObject::TryGet(const std::any& valueObj) {
  // The result holds a ValueObject*, which ToObject(const std::any&) recognises: an int 5 is
  // boxed, a std::string passes through unchanged.
  if (IsValueKind(valueObj)) return std::any(Get(valueObj));
  return valueObj;
}

std::any ValueObject::ToObject() const {
  if (!mTypeObj) throw InvalidCastException("The value box holds no value.");
  return mTypeObj->ObjectValue();
}

std::any ValueObject::ToObject(const std::any& obj) {
  if (!obj.has_value()) return std::any();
  if (obj.type() == typeid(ValueObject*)) {
    ValueObject* box = std::any_cast<ValueObject*>(obj);
    // The destructor runs after the return value is built and also when ToObject() throws, so the
    // box is released either way.
    struct ReleaseAfter {
      ValueObject* b;
      ~ReleaseAfter() { b->Release(); }
    } release{box};
    return box->ToObject();
  }
  return obj;
}

void ValueObject::Release() {
  // A box queued twice would be handed to two takers.
  if (mInPool) return;
  if (mTypeObj && mTypeObjHolder) {
    // Reset first, since ObjPool does not reset what it takes back.
    mTypeObj->Release();
    mTypeObjHolder->Release(mTypeObjRaw);
  }
  mTypeObj = nullptr;
  mTypeObjRaw = nullptr;
  mTypeObjHolder = nullptr;
  mObjType = typeid(void);
  mObjTypeInfo = &typeid(void);
  BoxQueue& q = Boxes();
  std::lock_guard<std::mutex> lock(q.lock);
  // Set after the fields are cleared: once queued, the box may be taken by another thread as soon
  // as the lock is dropped.
  mInPool = true;
  q.queue.push_back(this);
}

void ValueObject::Cleanup() {
  RingQueue<ValueObject*> free;
  {
    BoxQueue& q = Boxes();
    std::lock_guard<std::mutex> lock(q.lock);
    // Swapping keeps the hold short, and the deletes run without the lock. Boxes still in use are
    // not in the queue and survive.
    free.swap(q.queue);
  }
  free.ForEach([](ValueObject* box) { delete box; });
}

int ValueObject::FreeCount() {
  BoxQueue& q = Boxes();
  std::lock_guard<std::mutex> lock(q.lock);
  return static_cast<int>(q.queue.size());
}

}  // namespace CustomDataStruct

// ProtoFactory: the process-wide registry from message type to its pool, through which the framework
// takes and returns battle messages.
// Get answers a cleared message from the type's pool (null when the type has no pool); Recycle returns a
// message and its subtree to the pool of the message's exact type (an unregistered type, or null, is not
// pooled: the message is freed). DeepCopy answers null for null, the pool's copy for a registered type
// (NotImplementedError for every type but one_cmd), and the argument itself for an unregistered type.
// Registrations are written only by AddProtoPool, RemoveProtoPool and ClearProtoPool (ProtoBufSerializer
// Init and Dispose) and read without a lock: register before messages flow. Get, Recycle and DeepCopy
// may then be called from any thread.
#pragma once

#include <memory>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "framework/Battle/IProtoPool.h"
#include "framework/Battle/ProtoMessage.h"

namespace battle {

class ProtoFactory {
 public:
  // Registers `protoPool` for `protoType` unless the type already has a pool (the first one stays).
  static void AddProtoPool(const std::type_info& protoType, std::shared_ptr<IProtoPool> protoPool);
  static void RemoveProtoPool(const std::type_info& protoType);
  // Dispose(), then forgets every registration.
  static void ClearProtoPool();

  static std::unique_ptr<ProtoMessage> Get(const std::type_info& protoType);
  template <class T>
  static std::unique_ptr<T> Get() {
    std::unique_ptr<ProtoMessage> p = Get(typeid(T));
    if (!MessageAs<T>(p.get())) return nullptr;
    return std::unique_ptr<T>(static_cast<T*>(p.release()));
  }

  static void Recycle(std::unique_ptr<ProtoMessage> protoData);
  // Recycle of every element, in order, with the pool looked up once: the elements are all exactly a T
  // (T is final). Without a pool for T nothing is taken: the elements stay where they are.
  template <class T>
  static void RecycleEach(std::vector<std::unique_ptr<T>>& items) {
    static_assert(std::is_final_v<T>, "every element must be exactly a T");
    IProtoPool* pool = PoolOf(typeid(T));
    if (!pool) return;
    for (std::unique_ptr<T>& item : items)
      if (item) pool->Recycle(std::unique_ptr<ProtoMessage>(item.release()));
  }
  // The registered pool's TakeMany and ReturnUnused; none taken, and nothing done, for a type without
  // a pool.
  static std::size_t TakeMany(const std::type_info& protoType, std::unique_ptr<ProtoMessage>* out, std::size_t n);
  static void ReturnUnused(const std::type_info& protoType, std::unique_ptr<ProtoMessage>* items, std::size_t n);

  // The copy belongs to the caller; when the answer is `protoData` itself (unregistered type) nothing
  // new was made and ownership is unchanged.
  static ProtoMessage* DeepCopy(ProtoMessage* protoData);

  // Dispose() on every registered pool; the registrations stay.
  static void Dispose();

  // The pool registered for `protoType`, or null.
  static std::shared_ptr<IProtoPool> GetProtoPool(const std::type_info& protoType);

 private:
  // The same, borrowed: valid while the registration stands.
  static IProtoPool* PoolOf(const std::type_info& protoType);
};

}  // namespace battle

/*
 * Routes each take, return or copy of a battle message to the pool registered for its type,
 * through one process-wide list that the functions here share. Calls that hold a message look its
 * pool up by dynamic type, the others by the type they are given. A lookup yields a plain pointer
 * into the list or to a pool, so changing the registrations meanwhile could leave it dangling.
 */
#include "framework/Battle/ProtoFactory.h"

#include <utility>
#include <vector>

namespace battle {

namespace {

struct Registration {
  const std::type_info* type;
  std::shared_ptr<IProtoPool> pool;
};

// A handful of message types: a short list searched in order beats hashing type names.
std::vector<Registration>& PoolMap() {
  static auto* poolMap = new std::vector<Registration>();  // never destroyed: pools outlive static teardown
  return *poolMap;
}

// Addresses first: comparing type names is the slow path, for types seen through another module.
const Registration* FindRegistration(const std::type_info& type) {
  const auto& map = PoolMap();
  for (const Registration& r : map)
    if (r.type == &type) return &r;
  // A type without a pool costs both passes before the answer is null.
  for (const Registration& r : map)
    if (*r.type == type) return &r;
  return nullptr;
}

IProtoPool* Find(const std::type_info& type) {
  const Registration* r = FindRegistration(type);
  return r ? r->pool.get() : nullptr;
}

}  // namespace

void ProtoFactory::AddProtoPool(const std::type_info& protoType, std::shared_ptr<IProtoPool> protoPool) {
  if (!protoPool || Find(protoType)) return;
  // Keeping the bare address is enough, since type_info objects last until the program ends.
  PoolMap().push_back({&protoType, std::move(protoPool)});
}

void ProtoFactory::RemoveProtoPool(const std::type_info& protoType) {
  auto& map = PoolMap();
  for (auto it = map.begin(); it != map.end(); ++it) {
    if (SameType(*it->type, protoType)) {
      // This drops only the list's share: a pool still held through GetProtoPool lives on with its
      // idle messages.
      map.erase(it);
      return;
    }
  }
}

void ProtoFactory::ClearProtoPool() {
  // Emptying comes first because Dispose reaches the pools through the list, and a pool still held
  // elsewhere would otherwise keep its messages.
  Dispose();
  PoolMap().clear();
}

std::unique_ptr<ProtoMessage> ProtoFactory::Get(const std::type_info& protoType) {
  IProtoPool* pool = Find(protoType);
  return pool ? pool->Get() : nullptr;
}

void ProtoFactory::Recycle(std::unique_ptr<ProtoMessage> protoData) {
  if (!protoData) return;
  // With no pool found, protoData keeps ownership and frees the whole tree on return.
  if (IProtoPool* pool = Find(DynamicType(*protoData))) pool->Recycle(std::move(protoData));
}

std::size_t ProtoFactory::TakeMany(const std::type_info& protoType, std::unique_ptr<ProtoMessage>* out, std::size_t n) {
  IProtoPool* pool = Find(protoType);
  return pool ? pool->TakeMany(out, n) : 0;
}

void ProtoFactory::ReturnUnused(const std::type_info& protoType, std::unique_ptr<ProtoMessage>* items, std::size_t n) {
  if (IProtoPool* pool = Find(protoType)) pool->ReturnUnused(items, n);
}

ProtoMessage* ProtoFactory::DeepCopy(ProtoMessage* protoData) {
  if (!protoData) return nullptr;
  IProtoPool* pool = Find(DynamicType(*protoData));
  if (!pool) return protoData;
  return pool->DeepCopy(protoData).release();
}

void ProtoFactory::Dispose() {
  for (const Registration& r : PoolMap()) r.pool->Dispose();
}

IProtoPool* ProtoFactory::PoolOf(const std::type_info& protoType) { return Find(protoType); }

std::shared_ptr<IProtoPool> ProtoFactory::GetProtoPool(const std::type_info& protoType) {
  const Registration* r = FindRegistration(protoType);
  return r ? r->pool : nullptr;
}

}  // namespace battle

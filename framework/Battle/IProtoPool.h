// IProtoPool: a pool of one battle-message type, as ProtoFactory sees it.
// Get hands out a cleared message (the pool's oldest idle one, or a new one); the taker owns it.
// Recycle takes a message back together with its whole subtree (children go to their own pools, payload
// arrays to the byte-array pool); anything of another type, or null, is not pooled (it is freed).
// ClearData resets a message of the pool's type in place. DeepCopy answers a copy taken from the pools,
// where a pool offers one (NotImplementedError otherwise). Dispose drops every idle message.
// Implementations are safe to call from any thread; a message itself is used by one thread at a time.
#pragma once

#include <cstddef>
#include <memory>

#include "framework/Battle/ProtoMessage.h"

namespace battle {

class IProtoPool {
 public:
  virtual ~IProtoPool() = default;
  virtual std::unique_ptr<ProtoMessage> Get() = 0;
  virtual void Recycle(std::unique_ptr<ProtoMessage> data) = 0;
  virtual void ClearData(ProtoMessage* data) = 0;
  virtual std::unique_ptr<ProtoMessage> DeepCopy(const ProtoMessage* data) = 0;
  virtual void Dispose() = 0;

  // Batch forms for a decoder: up to n cleared messages (answers how many were given), and the return
  // of given messages that stayed unused. By default one Get or Recycle each.
  virtual std::size_t TakeMany(std::unique_ptr<ProtoMessage>* out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) out[i] = Get();
    return n;
  }
  virtual void ReturnUnused(std::unique_ptr<ProtoMessage>* items, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) Recycle(std::move(items[i]));
  }
};

}  // namespace battle

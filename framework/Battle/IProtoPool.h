// IProtoPool: a pool of one battle-message type, as ProtoFactory sees it.
// Get hands out a cleared message (the pool's oldest idle one, or a new one); the taker owns it.
// Recycle takes a message back together with its whole subtree (children go to their own pools, payload
// arrays to the byte-array pool); anything of another type, or null, is not pooled (it is freed).
// ClearData resets a message of the pool's type in place. DeepCopy answers a copy taken from the pools,
// where a pool offers one (NotImplementedError otherwise). Dispose drops every idle message.
// Implementations are safe to call from any thread; a message itself is used by one thread at a time.
#pragma once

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
};

}  // namespace battle

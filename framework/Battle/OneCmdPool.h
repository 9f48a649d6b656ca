// OneCmdPool: the pool of one_cmd. Recycling returns cmd_data to the byte-array pool (StreamBufferPool); clearing
// zeroes cmd_id and UID and sets cmd_data to null. DeepCopy is offered: a one_cmd from ProtoFactory with
// cmd_id and UID copied and cmd_data copied into a pooled array; ArgumentNullError("data") for null or
// for a message of another type.
// Thread-safety as ProtoPoolBase.
#pragma once

#include "framework/Battle/ProtoPoolBase.h"
#include "framework/Battle/one_cmd.h"

namespace battle {

class OneCmdPool final : public ProtoPoolBase<one_cmd> {
 public:
  std::unique_ptr<ProtoMessage> DeepCopy(const ProtoMessage* data) override;

 protected:
  void RecycleChildren(one_cmd& data) override;
  void ClearNetData(one_cmd& data) override;
};

}  // namespace battle

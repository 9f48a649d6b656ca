/*
 * Supplies the recycle, clear and copy steps for one_cmd, whose payload is pooled separately from
 * the message. Recycling hands that payload to the current RecycleBatch, so it must happen before
 * ClearNetData overwrites cmd_data with null.
 */
#include "framework/Battle/OneCmdPool.h"

#include <memory>
#include <utility>

#include "framework/Battle/ProtoErrors.h"
#include "framework/Battle/ProtoFactory.h"
#include "framework/Battle/RecycleBatch.h"
#include "framework/Common/CustomDataStruct/StreamBufferPool.h"

namespace battle {

// The payload goes back to the byte-array pool with the rest of the recycle's payloads.
void OneCmdPool::RecycleChildren(one_cmd& data) { RecycleBatch::Current().AddArray(std::move(data.cmd_data)); }

void OneCmdPool::ClearNetData(one_cmd& data) {
  data.cmd_id = 0;
  data.UID = 0;
  data.cmd_data = CustomDataStruct::ByteArray();
}

std::unique_ptr<ProtoMessage> OneCmdPool::DeepCopy(const ProtoMessage* data) {
  const one_cmd* source = MessageAs<one_cmd>(data);
  if (!source) throw ArgumentNullError("data");
  std::unique_ptr<one_cmd> copy = ProtoFactory::Get<one_cmd>();
  // Covers a factory that has no object to give.
  if (!copy) copy = std::make_unique<one_cmd>();
  copy->cmd_id = source->cmd_id;
  copy->UID = source->UID;
  // Duplicates the bytes, so original and copy can be recycled independently.
  copy->cmd_data = CustomDataStruct::StreamBufferPool::DeepCopy(source->cmd_data);
  return copy;
}

}  // namespace battle

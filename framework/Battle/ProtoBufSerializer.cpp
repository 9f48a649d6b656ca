/*
 * Connects the message codec to the battle messages and their pools, and moves messages in and out
 * of memory streams. Init registers an accessor and a pool for each message type and routes the
 * codec's allocations through hooks to ProtoFactory and StreamBufferPool; Dispose withdraws the
 * accessors and pools. Serialize and Deserialize start at the stream's current position and leave
 * it past the message on success.
 */
#include "framework/Battle/ProtoBufSerializer.h"

#include <string>
#include <utility>

#include "framework/Battle/CmdWithFrameDecorator.h"
#include "framework/Battle/CmdWithFramePool.h"
#include "framework/Battle/NtfBattleFrameDataDecorator.h"
#include "framework/Battle/NtfBattleFrameDataPool.h"
#include "framework/Battle/OneCmdDecorator.h"
#include "framework/Battle/OneCmdPool.h"
#include "framework/Battle/OneSlotDecorator.h"
#include "framework/Battle/OneSlotPool.h"
#include "framework/Battle/ProtoErrors.h"
#include "framework/Battle/ProtoFactory.h"
#include "framework/Battle/ntf_battle_frame_data.h"
#include "framework/Battle/one_cmd.h"
#include "framework/Common/CustomDataStruct/StreamBufferPool.h"

namespace battle {

namespace {

using CustomDataStruct::ByteArray;
using CustomDataStruct::StreamBufferPool;

// Registered by address with the shared codec, so they must live as long as the registration;
// being stateless, one of each is enough.
const NtfBattleFrameDataDecorator kFrameDecorator;
const OneSlotDecorator kSlotDecorator;
const CmdWithFrameDecorator kCmdWithFrameDecorator;
const OneCmdDecorator kCmdDecorator;

std::unique_ptr<ProtoMessage> TakeFromPool(const std::type_info& type) { return ProtoFactory::Get(type); }
void ReturnToPool(std::unique_ptr<ProtoMessage> message) { ProtoFactory::Recycle(std::move(message)); }
ByteArray TakeArray(int length) { return StreamBufferPool::GetBuffer(length); }
void ReturnArray(ByteArray&& bytes) { StreamBufferPool::RecycleBuffer(std::move(bytes)); }

// Init chooses the same default object, so a null model, as after Dispose, still leads to the same
// codec.
const TypeModel& ModelOf(const TypeModel* model) { return model ? *model : TypeModel::Default(); }

}  // namespace

void ProtoBufSerializer::Init() {
  model = &TypeModel::Default();

  model->SetAccessor(typeid(ntf_battle_frame_data), &kFrameDecorator);
  model->SetAccessor(typeid(ntf_battle_frame_data::one_slot), &kSlotDecorator);
  model->SetAccessor(typeid(ntf_battle_frame_data::cmd_with_frame), &kCmdWithFrameDecorator);
  model->SetAccessor(typeid(one_cmd), &kCmdDecorator);

  ProtoFactory::AddProtoPool(typeid(ntf_battle_frame_data), std::make_shared<NtfBattleFrameDataPool>());
  ProtoFactory::AddProtoPool(typeid(ntf_battle_frame_data::one_slot), std::make_shared<OneSlotPool>());
  ProtoFactory::AddProtoPool(typeid(ntf_battle_frame_data::cmd_with_frame), std::make_shared<CmdWithFramePool>());
  ProtoFactory::AddProtoPool(typeid(one_cmd), std::make_shared<OneCmdPool>());

  // The hooks come last: once they are set, the codec's requests reach the pools registered above.
  model->SetObjectHooks(&TakeFromPool, &ReturnToPool);
  model->SetObjectBatchHooks(&ProtoFactory::TakeMany, &ProtoFactory::ReturnUnused);
  model->SetBufferHooks(&TakeArray, &ReturnArray);
  model->SetBufferBatchSource(&StreamBufferPool::GetBuffers);
}

// A type registered in Init needs its accessor removed here as well. The hooks are left set.
void ProtoBufSerializer::Dispose() {
  model = nullptr;
  TypeModel& codec = TypeModel::Default();
  codec.RemoveAccessor(typeid(ntf_battle_frame_data));
  codec.RemoveAccessor(typeid(ntf_battle_frame_data::one_slot));
  codec.RemoveAccessor(typeid(ntf_battle_frame_data::cmd_with_frame));
  codec.RemoveAccessor(typeid(one_cmd));
  ProtoFactory::ClearProtoPool();
}

void ProtoBufSerializer::Serialize(CustomDataStruct::MemoryStream& dest, const ProtoMessage& instance) {
  const TypeModel& codec = ModelOf(model);
  const std::int64_t position = dest.Position();
  const std::int64_t room = dest.Remaining();
  std::uint8_t* at = room > 0 ? dest.GetBuffer().data() + position : nullptr;
  const std::size_t size = codec.Write(instance, at, static_cast<std::size_t>(room));
  // Write can answer a size beyond the room it was given. At position 10 with 20 bytes left, a
  // size of 15 moves the position to 25, while a size of 25 throws and leaves it at 10.
  if (size > static_cast<std::size_t>(room)) throw CustomDataStruct::StreamCapacityError();
  dest.SetPosition(position + static_cast<std::int64_t>(size));
}

std::unique_ptr<ProtoMessage> ProtoBufSerializer::Deserialize(CustomDataStruct::MemoryStream& source,
                                                              const std::type_info& type, int length) {
  const TypeModel& codec = ModelOf(model);
  const char* name = codec.MessageName(type);
  if (!name) throw ProtoDecodeError(std::string("Cannot decode ") + type.name() + ": not a message type");
  // Rejected before the cast to size_t, which would turn -1 into a huge length.
  if (length < 0) throw ProtoDecodeError(std::string("Cannot decode ") + name + ": negative length");
  const std::int64_t position = source.Position();
  // Noted before Take moves the position, so the error can report what was there: a length of 12
  // with 8 remaining reads "12 bytes wanted, 8 left in the stream".
  const std::int64_t remaining = source.Remaining();
  const std::uint8_t* bytes = source.Take(static_cast<std::size_t>(length));
  if (!bytes)
    throw ProtoDecodeError(std::string("Cannot decode ") + name + ": " + std::to_string(length) + " bytes wanted, " +
                           std::to_string(remaining) + " left in the stream");
  try {
    return codec.Read(type, bytes, static_cast<std::size_t>(length));
  } catch (...) {
    // Take has already stepped past the bytes, so a failed decode puts the position back to the
    // message's start before passing the error on.
    source.SetPosition(position);
    throw;
  }
}

}  // namespace battle

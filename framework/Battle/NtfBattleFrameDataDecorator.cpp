/*
 * Translates between field numbers and the members of ntf_battle_frame_data through two matching
 * switches, so a new field needs a case in both. Scalars are copied, whereas slot_list is filled
 * one element at a time and read as a whole list.
 */
#include "framework/Battle/NtfBattleFrameDataDecorator.h"

#include <cstdint>
#include <memory>
#include <utility>

#include "framework/Battle/ntf_battle_frame_data.h"

namespace battle {

void NtfBattleFrameDataDecorator::SetValue(ProtoMessage* target, ProtoValue value, int fieldNumber) const {
  auto* m = MessageAs<ntf_battle_frame_data>(target);
  if (!m) return;
  switch (fieldNumber) {
    case 1:
      m->time = value.Value<std::int32_t>();
      break;
    case 3:
      // Each call appends one slot, so a frame with three slots takes three calls with field
      // number 3, and their order becomes the list order.
      m->slot_list().AddMessage(value.Value<std::unique_ptr<ProtoMessage>>());
      break;
    case 5:
      m->server_from_slot = value.Value<std::int32_t>();
      break;
    case 6:
      m->server_to_slot = value.Value<std::int32_t>();
      break;
    case 7:
      m->server_curr_frame = value.Value<std::int32_t>();
      break;
    case 8:
      m->is_check_frame = value.Value<std::int32_t>();
      break;
    default:
      break;
  }
}

ProtoValue NtfBattleFrameDataDecorator::GetValue(ProtoMessage* target, int fieldNumber) const {
  auto* m = MessageAs<ntf_battle_frame_data>(target);
  if (!m) return ProtoValue();
  switch (fieldNumber) {
    case 1:
      return ProtoValue(m->time);
    case 3:
      // Lends the list inside the target, so the pointer lasts no longer than the message.
      return ProtoValue(static_cast<IProtoList*>(&m->slot_list()));
    case 5:
      return ProtoValue(m->server_from_slot);
    case 6:
      return ProtoValue(m->server_to_slot);
    case 7:
      return ProtoValue(m->server_curr_frame);
    case 8:
      return ProtoValue(m->is_check_frame);
    default:
      return ProtoValue();
  }
}

}  // namespace battle

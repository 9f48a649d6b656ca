/*
 * Gives access by number to one_slot, where field 3 is asymmetric: a write adds a single command,
 * a read answers the whole list.
 */
#include "framework/Battle/OneSlotDecorator.h"

#include <cstdint>
#include <memory>
#include <utility>

#include "framework/Battle/ntf_battle_frame_data.h"

namespace battle {

void OneSlotDecorator::SetValue(ProtoMessage* target, ProtoValue value, int fieldNumber) const {
  auto* m = MessageAs<ntf_battle_frame_data::one_slot>(target);
  if (!m) return;
  switch (fieldNumber) {
    case 1:
      m->slot = value.Value<std::int32_t>();
      break;
    case 3:
      // Two commands take two calls; nothing already in cmd_list is replaced.
      m->cmd_list().AddMessage(value.Value<std::unique_ptr<ProtoMessage>>());
      break;
    default:
      break;
  }
}

ProtoValue OneSlotDecorator::GetValue(ProtoMessage* target, int fieldNumber) const {
  auto* m = MessageAs<ntf_battle_frame_data::one_slot>(target);
  if (!m) return ProtoValue();
  switch (fieldNumber) {
    case 1:
      return ProtoValue(m->slot);
    case 3:
      // The cast selects the general list interface; the list itself stays part of the target.
      return ProtoValue(static_cast<IProtoList*>(&m->cmd_list()));
    default:
      return ProtoValue();
  }
}

}  // namespace battle

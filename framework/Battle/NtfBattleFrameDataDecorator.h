// NtfBattleFrameDataDecorator: the field accessor of ntf_battle_frame_data: 1 time, 5 server_from_slot, 6
// server_to_slot, 7 server_curr_frame, 8 is_check_frame (int32); 3 slot_list (get: the message's own list; set: one
// one_slot, appended). Any other field number, or a target of another type: GetValue answers nothing, SetValue does
// nothing. Stateless; callable from any thread on a target that the caller owns.
#pragma once

#include "framework/Battle/IFieldAccessor.h"

namespace battle {

class NtfBattleFrameDataDecorator final : public IFieldAccessor {
 public:
  void SetValue(ProtoMessage* target, ProtoValue value, int fieldNumber) const override;
  ProtoValue GetValue(ProtoMessage* target, int fieldNumber) const override;
};

}  // namespace battle

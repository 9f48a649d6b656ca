// OneSlotPool: the pool of one_slot. Recycling returns every cmd_list element through ProtoFactory; clearing empties
// cmd_list and zeroes slot.
// Thread-safety as ProtoPoolBase.
#pragma once

#include "framework/Battle/ProtoPoolBase.h"
#include "framework/Battle/ntf_battle_frame_data.h"

namespace battle {

class OneSlotPool final : public ProtoPoolBase<ntf_battle_frame_data::one_slot> {
 protected:
  void RecycleChildren(ntf_battle_frame_data::one_slot& data) override;
  void ClearNetData(ntf_battle_frame_data::one_slot& data) override;
};

}  // namespace battle

// NtfBattleFrameDataPool: the pool of ntf_battle_frame_data. Recycling returns every slot_list element through
// ProtoFactory, in list order; clearing zeroes server_from_slot, server_to_slot, server_curr_frame, is_check_frame and
// time and empties slot_list. Thread-safety as ProtoPoolBase.
#pragma once

#include "framework/Battle/ProtoPoolBase.h"
#include "framework/Battle/ntf_battle_frame_data.h"

namespace battle {

class NtfBattleFrameDataPool final : public ProtoPoolBase<ntf_battle_frame_data> {
 protected:
  void RecycleChildren(ntf_battle_frame_data& data) override;
  void ClearNetData(ntf_battle_frame_data& data) override;
};

}  // namespace battle

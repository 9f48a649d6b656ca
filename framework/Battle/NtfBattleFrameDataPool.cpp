/*
 * Supplies the recycle and clear steps for ntf_battle_frame_data; slots have to be recycled before
 * clearing, because Clear empties the list that leads to them.
 */
#include "framework/Battle/NtfBattleFrameDataPool.h"

#include "framework/Battle/ProtoFactory.h"

namespace battle {

void NtfBattleFrameDataPool::RecycleChildren(ntf_battle_frame_data& data) {
  ProtoFactory::RecycleEach(data.slot_list().items());
}

void NtfBattleFrameDataPool::ClearNetData(ntf_battle_frame_data& data) {
  data.server_from_slot = 0;
  data.server_to_slot = 0;
  data.server_curr_frame = 0;
  data.slot_list().Clear();
  data.is_check_frame = 0;
  data.time = 0;
}

}  // namespace battle

/*
 * Supplies the recycle and clear steps for one_slot; commands must go back before clearing, which
 * empties their list.
 */
#include "framework/Battle/OneSlotPool.h"

#include "framework/Battle/ProtoFactory.h"

namespace battle {

void OneSlotPool::RecycleChildren(ntf_battle_frame_data::one_slot& data) {
  ProtoFactory::RecycleEach(data.cmd_list().items());
}

void OneSlotPool::ClearNetData(ntf_battle_frame_data::one_slot& data) {
  data.cmd_list().Clear();
  data.slot = 0;
}

}  // namespace battle

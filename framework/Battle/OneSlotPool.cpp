#include "framework/Battle/OneSlotPool.h"

#include <utility>

#include "framework/Battle/ProtoFactory.h"

namespace battle {

void OneSlotPool::RecycleChildren(ntf_battle_frame_data::one_slot& data) {
  for (auto& cmd : data.cmd_list().items()) ProtoFactory::Recycle(std::move(cmd));
}

void OneSlotPool::ClearNetData(ntf_battle_frame_data::one_slot& data) {
  data.cmd_list().Clear();
  data.slot = 0;
}

}  // namespace battle

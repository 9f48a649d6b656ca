/*
 * Supplies the recycle and clear steps for cmd_with_frame.
 */
#include "framework/Battle/CmdWithFramePool.h"

#include <utility>

#include "framework/Battle/ProtoFactory.h"

namespace battle {

void CmdWithFramePool::RecycleChildren(ntf_battle_frame_data::cmd_with_frame& data) {
  if (data.cmd) ProtoFactory::Recycle(std::move(data.cmd));
}

void CmdWithFramePool::ClearNetData(ntf_battle_frame_data::cmd_with_frame& data) {
  data.server_frame = 0;
  // Destroys a command still held here, so RecycleChildren must run first if it is to be reused.
  data.cmd.reset();
}

}  // namespace battle

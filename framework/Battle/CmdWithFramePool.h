// CmdWithFramePool: the pool of cmd_with_frame. Recycling returns cmd (when set) through ProtoFactory; clearing zeroes
// server_frame and sets cmd to null.
// Thread-safety as ProtoPoolBase.
#pragma once

#include "framework/Battle/ProtoPoolBase.h"
#include "framework/Battle/ntf_battle_frame_data.h"

namespace battle {

class CmdWithFramePool final : public ProtoPoolBase<ntf_battle_frame_data::cmd_with_frame> {
 protected:
  void RecycleChildren(ntf_battle_frame_data::cmd_with_frame& data) override;
  void ClearNetData(ntf_battle_frame_data::cmd_with_frame& data) override;
};

}  // namespace battle

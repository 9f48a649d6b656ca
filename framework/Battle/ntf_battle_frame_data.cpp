/*
 * Defines constructor and destructor here, after the header has completed one_slot.
 */
#include "framework/Battle/ntf_battle_frame_data.h"

namespace battle {

ntf_battle_frame_data::ntf_battle_frame_data() = default;
ntf_battle_frame_data::~ntf_battle_frame_data() = default;

}  // namespace battle

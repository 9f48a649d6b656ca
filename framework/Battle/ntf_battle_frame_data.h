// ntf_battle_frame_data: the battle frame notification: for a range of player slots, the commands each
// slot issued, each stamped with the server frame it belongs to.
// Fields: time (1), slot_list (3, repeated one_slot), server_from_slot (5), server_to_slot (6),
// server_curr_frame (7), is_check_frame (8); all scalars are int32. Tags 2 and 4 are not declared.
// Nested messages:
//   one_slot: slot (1, int32), cmd_list (3, repeated cmd_with_frame); tag 2 not declared.
//   cmd_with_frame: server_frame (1, int32), cmd (2, one_cmd; null when absent).
// Every list is created empty with its message and never replaced; a message owns its whole subtree.
// Not thread-safe: one thread at a time uses a tree.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/Battle/ProtoList.h"
#include "framework/Battle/ProtoMessage.h"
#include "framework/Battle/one_cmd.h"

namespace battle {

class ntf_battle_frame_data final : public ProtoMessage {
 public:
  class one_slot;
  class cmd_with_frame;

  ntf_battle_frame_data();
  ~ntf_battle_frame_data() override;

  std::int32_t time = 0;
  std::int32_t server_from_slot = 0;
  std::int32_t server_to_slot = 0;
  std::int32_t server_curr_frame = 0;
  std::int32_t is_check_frame = 0;

  ProtoList<one_slot>& slot_list() { return slot_list_; }
  const ProtoList<one_slot>& slot_list() const { return slot_list_; }

 private:
  ProtoList<one_slot> slot_list_;
};

class ntf_battle_frame_data::cmd_with_frame final : public ProtoMessage {
 public:
  cmd_with_frame() = default;

  std::int32_t server_frame = 0;
  std::unique_ptr<one_cmd> cmd;
};

class ntf_battle_frame_data::one_slot final : public ProtoMessage {
 public:
  one_slot() = default;

  std::int32_t slot = 0;

  ProtoList<cmd_with_frame>& cmd_list() { return cmd_list_; }
  const ProtoList<cmd_with_frame>& cmd_list() const { return cmd_list_; }

 private:
  ProtoList<cmd_with_frame> cmd_list_;
};

}  // namespace battle

// one_cmd: one battle command: its id, the issuing user and an opaque payload that only the game
// scripts interpret.
// Fields: cmd_id (tag 1, int32), UID (tag 2, uint32), cmd_data (tag 3, bytes; a null array means
// absent, an empty non-null array is written with length 0).
// The object owns its payload; a pooled one_cmd gives the payload back to the byte-array pool when it is
// recycled. Not thread-safe.
#pragma once

#include <cstdint>

#include "framework/Battle/ProtoMessage.h"
#include "framework/Common/CustomDataStruct/ByteArray.h"

namespace battle {

class one_cmd final : public ProtoMessage {
 public:
  one_cmd() = default;

  std::int32_t cmd_id = 0;
  std::uint32_t UID = 0;
  CustomDataStruct::ByteArray cmd_data;
};

}  // namespace battle

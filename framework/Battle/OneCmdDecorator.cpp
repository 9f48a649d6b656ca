/*
 * Reads and writes one_cmd members by field number, keeping a null cmd_data distinct from an empty
 * one.
 */
#include "framework/Battle/OneCmdDecorator.h"

#include <cstdint>
#include <memory>
#include <utility>

#include "framework/Battle/one_cmd.h"

namespace battle {

void OneCmdDecorator::SetValue(ProtoMessage* target, ProtoValue value, int fieldNumber) const {
  auto* m = MessageAs<one_cmd>(target);
  if (!m) return;
  switch (fieldNumber) {
    case 1:
      m->cmd_id = value.Value<std::int32_t>();
      break;
    case 2:
      m->UID = value.Value<std::uint32_t>();
      break;
    case 3:
      if (!value.HasValue()) {
        m->cmd_data = CustomDataStruct::ByteArray();
      } else {
        // Takes over the array held by value instead of copying its bytes.
        m->cmd_data = std::move(value.Value<CustomDataStruct::ByteArray>());
      }
      break;
    default:
      break;
  }
}

ProtoValue OneCmdDecorator::GetValue(ProtoMessage* target, int fieldNumber) const {
  auto* m = MessageAs<one_cmd>(target);
  if (!m) return ProtoValue();
  switch (fieldNumber) {
    case 1:
      return ProtoValue(m->cmd_id);
    case 2:
      return ProtoValue(m->UID);
    case 3:
      // Only a null array reads as nothing; a zero-length one that is not null still answers a
      // pointer, borrowed from the message.
      return m->cmd_data.isNull() ? ProtoValue() : ProtoValue(&m->cmd_data);
    default:
      return ProtoValue();
  }
}

}  // namespace battle

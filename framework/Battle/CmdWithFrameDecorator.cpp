/*
 * Maps field numbers to the members of cmd_with_frame in both directions. Writing moves a
 * command's ownership into the message, while reading lends out a pointer to a command that the
 * message still owns.
 */
#include "framework/Battle/CmdWithFrameDecorator.h"

#include <cstdint>
#include <memory>
#include <utility>

#include "framework/Battle/ntf_battle_frame_data.h"

namespace battle {

void CmdWithFrameDecorator::SetValue(ProtoMessage* target, ProtoValue value, int fieldNumber) const {
  auto* m = MessageAs<ntf_battle_frame_data::cmd_with_frame>(target);
  if (!m) return;
  switch (fieldNumber) {
    case 1:
      m->server_frame = value.Value<std::int32_t>();
      break;
    case 2:
      if (!value.HasValue()) {
        m->cmd.reset();
      } else {
        auto& given = value.Value<std::unique_ptr<ProtoMessage>>();
        // Checked before release(), so a throw leaves the current cmd in place and the rejected
        // message still owned by value. A null pointer skips the check and clears cmd.
        if (given && !MessageAs<one_cmd>(given.get())) throw InvalidCastError("cmd takes a one_cmd");
        m->cmd.reset(static_cast<one_cmd*>(given.release()));
      }
      break;
    default:
      break;
  }
}

ProtoValue CmdWithFrameDecorator::GetValue(ProtoMessage* target, int fieldNumber) const {
  auto* m = MessageAs<ntf_battle_frame_data::cmd_with_frame>(target);
  if (!m) return ProtoValue();
  switch (fieldNumber) {
    case 1:
      return ProtoValue(m->server_frame);
    case 2:
      return m->cmd ? ProtoValue(static_cast<ProtoMessage*>(m->cmd.get())) : ProtoValue();
    default:
      return ProtoValue();
  }
}

}  // namespace battle

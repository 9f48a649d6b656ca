// OneSlotDecorator: the field accessor of one_slot: 1 slot (int32); 3 cmd_list (get: the message's own list; set: one
// cmd_with_frame, appended). Any other field number, or a target of another type: GetValue answers nothing, SetValue
// does nothing. Stateless; callable from any thread on a target that the caller owns.
#pragma once

#include "framework/Battle/IFieldAccessor.h"

namespace battle {

class OneSlotDecorator final : public IFieldAccessor {
 public:
  void SetValue(ProtoMessage* target, ProtoValue value, int fieldNumber) const override;
  ProtoValue GetValue(ProtoMessage* target, int fieldNumber) const override;
};

}  // namespace battle

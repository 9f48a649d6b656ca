// OneCmdDecorator: the field accessor of one_cmd: 1 cmd_id (int32), 2 UID (uint32); 3 cmd_data (a byte array, or
// nothing / null). Any other field number, or a target of another type: GetValue answers nothing, SetValue does
// nothing. Stateless; callable from any thread on a target that the caller owns.
#pragma once

#include "framework/Battle/IFieldAccessor.h"

namespace battle {

class OneCmdDecorator final : public IFieldAccessor {
 public:
  void SetValue(ProtoMessage* target, ProtoValue value, int fieldNumber) const override;
  ProtoValue GetValue(ProtoMessage* target, int fieldNumber) const override;
};

}  // namespace battle

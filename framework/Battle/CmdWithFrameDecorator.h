// CmdWithFrameDecorator: the field accessor of cmd_with_frame: 1 server_frame (int32); 2 cmd (a one_cmd, or nothing /
// null). Any other field number, or a target of another type: GetValue answers nothing, SetValue does nothing.
// Stateless; callable from any thread on a target that the caller owns.
#pragma once

#include "framework/Battle/IFieldAccessor.h"

namespace battle {

class CmdWithFrameDecorator final : public IFieldAccessor {
 public:
  void SetValue(ProtoMessage* target, ProtoValue value, int fieldNumber) const override;
  ProtoValue GetValue(ProtoMessage* target, int fieldNumber) const override;
};

}  // namespace battle

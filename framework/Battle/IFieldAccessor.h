// IFieldAccessor: reads and writes the fields of one message type by field number, so that the codec
// (TypeModel) never needs to know a message's members.
// GetValue answers the field's value: a scalar, a borrowed byte array, message or list, or nothing (a
// null reference, an undeclared field number, or a target of another type).
// SetValue stores a value (an owned array or message is taken; a message given for a list field is
// appended); with an undeclared number or a target of another type it does nothing; a value of the
// wrong kind or message type fails with InvalidCastError.
// Accessors hold no state and may be shared by every thread; the target belongs to the caller.
#pragma once

#include "framework/Battle/ProtoMessage.h"
#include "framework/Battle/ProtoValue.h"

namespace battle {

class IFieldAccessor {
 public:
  virtual ~IFieldAccessor() = default;
  virtual void SetValue(ProtoMessage* target, ProtoValue value, int fieldNumber) const = 0;
  virtual ProtoValue GetValue(ProtoMessage* target, int fieldNumber) const = 0;
};

}  // namespace battle

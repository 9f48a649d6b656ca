// IRelease: an object that can give itself back to where it came from (its pool).
// After Release() the caller must not use the object again.
#pragma once

namespace CustomDataStruct {

class IRelease {
 public:
  virtual ~IRelease() = default;
  virtual void Release() = 0;
};

}  // namespace CustomDataStruct

// The errors raised by the battle-message codec, its field accessors and its pools.
// ProtoDecodeError: input bytes that are not a valid message of the requested type (truncated, longer
// than the source, malformed varints or tags, a wire type that does not match a declared field).
// ProtoEncodeError: a message that cannot be written (destination too small, unknown message type).
// InvalidCastError: a value of the wrong kind handed to or read from a field accessor.
// NotImplementedError: a pool operation that the pool does not offer (DeepCopy on most pools).
// ArgumentNullError: a required argument was null; paramName() names it.
// All carry their text in what(); none holds any resource.
#pragma once

#include <stdexcept>
#include <string>
#include <typeinfo>

namespace battle {

class ProtoDecodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ProtoEncodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class InvalidCastError : public std::bad_cast {
 public:
  explicit InvalidCastError(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

class NotImplementedError : public std::logic_error {
 public:
  NotImplementedError() : std::logic_error("The method or operation is not implemented.") {}
};

class ArgumentNullError : public std::invalid_argument {
 public:
  explicit ArgumentNullError(const std::string& paramName)
      : std::invalid_argument("Value cannot be null. Parameter name: " + paramName), paramName_(paramName) {}
  const std::string& paramName() const { return paramName_; }

 private:
  std::string paramName_;
};

}  // namespace battle

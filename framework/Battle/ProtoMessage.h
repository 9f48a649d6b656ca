// ProtoMessage: the common base of the battle-frame messages.
// A message holds its declared fields (in the derived class) and the raw wire bytes of every field it
// met while decoding whose tag it does not declare; those bytes are written back, unchanged and in the
// order met, after the declared fields when the message is encoded.
// A message tree owns its children (lists and references hold std::unique_ptr), so dropping a root frees
// the whole tree; pooled messages are given back with ProtoFactory::Recycle instead.
// Not thread-safe: one thread at a time uses a message tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <typeinfo>

namespace battle {

class ProtoMessage {
 public:
  ProtoMessage() = default;
  ProtoMessage(const ProtoMessage&) = delete;
  ProtoMessage& operator=(const ProtoMessage&) = delete;
  virtual ~ProtoMessage() = default;

  // The retained unrecognised fields: tag and value bytes exactly as they came off the wire.
  std::string_view unknownFields() const { return unknownFields_; }
  void AppendUnknownFields(const std::uint8_t* data, std::size_t size) {
    unknownFields_.append(reinterpret_cast<const char*>(data), size);
  }
  // Drops the retained fields; the storage is kept for the next decode.
  void ClearUnknownFields() { unknownFields_.clear(); }

 private:
  std::string unknownFields_;
};

// Whether two type descriptions name the same type. The address test settles the common case without
// comparing type names.
inline bool SameType(const std::type_info& a, const std::type_info& b) { return &a == &b || a == b; }

// The most derived type of `message`.
inline const std::type_info& DynamicType(const ProtoMessage& message) { return typeid(message); }

// `message` as a T when it is exactly a T; null otherwise (also for null).
template <class T>
T* MessageAs(ProtoMessage* message) {
  return message && SameType(DynamicType(*message), typeid(T)) ? static_cast<T*>(message) : nullptr;
}
template <class T>
const T* MessageAs(const ProtoMessage* message) {
  return message && SameType(DynamicType(*message), typeid(T)) ? static_cast<const T*>(message) : nullptr;
}

}  // namespace battle

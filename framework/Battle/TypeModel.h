// TypeModel: the codec of the battle-frame messages. It knows the four message types and their fields
// (number and kind) and writes and reads them in standard protocol-buffers wire format, reaching every
// field through a field accessor (IFieldAccessor) by field number.
//
// Hooks (set by ProtoBufSerializer::Init, see there):
//  - an accessor per message type; a type without a registered accessor uses the model's built-in
//    accessor for it (its default field access);
//  - an object source, asked first whenever the decoder needs a new message object (the decoder builds
//    one itself when the source answers null), and an object sink that takes back whatever a failed
//    decode had taken;
//  - a byte-array source for every non-empty decoded bytes value (exactly its length), with a batch
//    form that a decode through the standard accessors uses for all of a tree's payloads at once, and a
//    sink for arrays that a decode replaced or did not finish with.
// Without hooks the model allocates and frees plainly.
//
// Encoding: every scalar the accessor answers is written (zero included); bytes and messages only when
// not null; a list one element per occurrence in list order; fields in ascending number order, then the
// retained unrecognised fields.
// Decoding: the target starts cleared; a repeated field appends; a repeated singular scalar takes the
// last value; a repeated embedded message is merged into the one already read; a repeated bytes field is
// appended to the bytes already read; undeclared fields are retained raw. A wire type that does not match
// a declared field, a truncated or over-long value, a malformed varint or tag, a length past the end of
// the enclosing message, groups (in unrecognised fields) nested deeper than 100: ProtoDecodeError,
// after every object and array taken for the decode has gone back through the sinks. Its text names
// the message type, the fault and the byte offset at which it was found.
//
// Hook registration is not synchronised: set the hooks before messages flow. Encoding and decoding
// themselves keep no state in the model and may run on several threads at once (each on its own tree).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <typeinfo>
#include <vector>

#include "framework/Battle/IFieldAccessor.h"
#include "framework/Battle/ProtoMessage.h"
#include "framework/Common/CustomDataStruct/ByteArray.h"

namespace battle {

class TypeModel {
 public:
  using ObjectSource = std::unique_ptr<ProtoMessage> (*)(const std::type_info& type);
  using ObjectSink = void (*)(std::unique_ptr<ProtoMessage> message);
  using BufferSource = CustomDataStruct::ByteArray (*)(int length);
  using BufferSink = void (*)(CustomDataStruct::ByteArray&& buffer);

  // The process-wide model.
  static TypeModel& Default();

  // Whether `type` is one of the model's message types.
  bool IsMessageType(const std::type_info& type) const;
  // The message type's contract name ("ntf_battle_frame_data", "one_slot", "cmd_with_frame", "one_cmd"),
  // or null for another type.
  const char* MessageName(const std::type_info& type) const;

  // Registers `accessor` (not owned; must outlive its registration) for `type`; false for a type that is
  // not a message type of the model. A null accessor removes the registration.
  bool SetAccessor(const std::type_info& type, const IFieldAccessor* accessor);
  void RemoveAccessor(const std::type_info& type) { SetAccessor(type, nullptr); }
  // The registered accessor of `type`, or null.
  const IFieldAccessor* RegisteredAccessor(const std::type_info& type) const;

  // Batch forms of the object source, used by the decoder for the messages below the root: up to n
  // objects of `type` (answers how many; fewer means the rest are built), and the return of objects a
  // decode took and did not use.
  using ObjectBatchSource = std::size_t (*)(const std::type_info& type, std::unique_ptr<ProtoMessage>* out,
                                            std::size_t n);
  using ObjectBatchReturn = void (*)(const std::type_info& type, std::unique_ptr<ProtoMessage>* items, std::size_t n);

  // Null hooks restore plain allocation.
  void SetObjectHooks(ObjectSource source, ObjectSink sink);
  void SetObjectBatchHooks(ObjectBatchSource source, ObjectBatchReturn giveBack);
  void SetBufferHooks(BufferSource source, BufferSink sink);
  // The batch form of the byte-array source: appends one array of exactly sizes[i] bytes per entry to
  // `out`. Decoding through the standard accessors takes a tree's payload arrays with one call of it.
  using BufferBatchSource = void (*)(std::span<const int> sizes, std::vector<CustomDataStruct::ByteArray>& out);
  void SetBufferBatchSource(BufferBatchSource source);

  // The number of bytes `message` encodes to. ProtoEncodeError for a type the model does not know.
  std::size_t Measure(const ProtoMessage& message) const;
  // Writes the encoding of `message` to `out` when it fits in `capacity` bytes, and answers its size
  // either way: an answer above `capacity` means nothing was written.
  std::size_t Write(const ProtoMessage& message, std::uint8_t* out, std::size_t capacity) const;
  // Decodes one message of `type` from `size` bytes; the root and every object below it come from the
  // object source. ProtoDecodeError on bad input (nothing taken stays out).
  std::unique_ptr<ProtoMessage> Read(const std::type_info& type, const std::uint8_t* data, std::size_t size) const;

  // Takes a new object of `type` from the object source, or constructs one. Null for unknown types.
  std::unique_ptr<ProtoMessage> NewObject(const std::type_info& type) const;

  struct Impl;     // the encoder (TypeModel.cpp)
  struct Decoder;  // the decoder (TypeModelDecoder.cpp)

 private:
  TypeModel();
  std::unique_ptr<ProtoMessage> NewObjectAt(int index) const;
  // Whether every message type is reached through its standard accessor (registered or built in), so
  // that encoding may read the typed members directly.
  bool StandardAccess() const;
  std::size_t WriteDirect(int index, const ProtoMessage& message, std::uint8_t* out, std::size_t capacity,
                          std::vector<std::size_t>& sizes) const;

  const IFieldAccessor* accessors_[4] = {};
  ObjectSource objectSource_ = nullptr;
  ObjectSink objectSink_ = nullptr;
  ObjectBatchSource objectBatchSource_ = nullptr;
  ObjectBatchReturn objectBatchReturn_ = nullptr;
  BufferSource bufferSource_ = nullptr;
  BufferSink bufferSink_ = nullptr;
  BufferBatchSource bufferBatchSource_ = nullptr;
};

}  // namespace battle

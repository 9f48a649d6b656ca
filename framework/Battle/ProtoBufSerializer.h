// ProtoBufSerializer: the codec service of the battle messages (a plain singleton).
// Init (run once, on first instance()) takes the codec's default model, registers the four field
// accessors with it and the four message pools with ProtoFactory (frame, one_slot, cmd_with_frame,
// one_cmd, in that order), and points the model's object source at ProtoFactory and its byte-array
// source at StreamBufferPool. From then on decoding takes every message from its pool and every
// non-empty payload from the array pool (exact length), so a warm decode allocates nothing.
// Dispose drops the model, removes the accessors and clears ProtoFactory; the codec then works with its
// built-in field access and plain allocation.
//
// Serialize writes at the stream's position and advances it; a message that does not fit fails with
// CustomDataStruct::StreamCapacityError before any byte is written.
// Deserialize decodes the next `length` bytes of the stream into a new tree that the caller owns (give
// it back with ProtoFactory::Recycle) and advances the stream past them. Bad input (fewer than `length`
// bytes left, truncated or malformed bytes, mismatched wire types) fails with ProtoDecodeError, leaves
// the position where it was, and returns every message and array taken for the decode to its pool.
//
// Init and Dispose belong to the main thread and must not overlap encoding or decoding; Serialize and
// Deserialize may run on any thread, each on its own message tree and stream.
#pragma once

#include <memory>
#include <typeinfo>

#include "framework/Battle/ProtoMessage.h"
#include "framework/Battle/TypeModel.h"
#include "framework/Common/CustomDataStruct/MemoryStream.h"
#include "framework/Common/CustomDataStruct/StreamBuffer.h"
#include "framework/Common/Singleton.h"

namespace battle {

class ProtoBufSerializer : public Singleton<ProtoBufSerializer> {
 public:
  void Init() override;
  void Dispose() override;

  void Serialize(CustomDataStruct::MemoryStream& dest, const ProtoMessage& instance);
  void Serialize(CustomDataStruct::StreamBuffer& dest, const ProtoMessage& instance) {
    Serialize(dest.memStream(), instance);
  }

  std::unique_ptr<ProtoMessage> Deserialize(CustomDataStruct::MemoryStream& source, const std::type_info& type,
                                            int length);
  std::unique_ptr<ProtoMessage> Deserialize(CustomDataStruct::StreamBuffer& source, const std::type_info& type,
                                            int length) {
    return Deserialize(source.memStream(), type, length);
  }
  template <class T, class Stream>
  std::unique_ptr<T> Deserialize(Stream& source, int length) {
    return std::unique_ptr<T>(static_cast<T*>(Deserialize(source, typeid(T), length).release()));
  }

  // The codec's model while initialised; null after Dispose.
  TypeModel* model = nullptr;
};

}  // namespace battle

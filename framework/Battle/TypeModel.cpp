/*
 * Turns battle messages into protobuf wire bytes in two passes: a measuring pass records the size
 * of each embedded message in pre-order, and a writing pass consumes those sizes in the same order
 * as length prefixes. TypeModel::Write picks between two encoders: DirectWriter reads typed
 * members when the registered accessors are all of the built-in types, and TypeModel::Impl asks
 * the accessors field by field otherwise. The message must therefore stay unchanged from the start
 * of measuring to the end of writing. The remaining methods look types up in the schema table and
 * store the accessors and hooks that the codec consults.
 */
#include "framework/Battle/TypeModel.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>
#include <google/protobuf/wire_format_lite.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "framework/Battle/CmdWithFrameDecorator.h"
#include "framework/Battle/NtfBattleFrameDataDecorator.h"
#include "framework/Battle/OneCmdDecorator.h"
#include "framework/Battle/OneSlotDecorator.h"
#include "framework/Battle/ProtoErrors.h"
#include "framework/Battle/ProtoList.h"
#include "framework/Battle/TypeModelSchema.h"
#include "framework/Battle/ntf_battle_frame_data.h"
#include "framework/Battle/one_cmd.h"

namespace battle {

using namespace schema;

// The direct encoder, for when every message type is reached through its standard accessor (which
// only reads the message's own members): the same bytes as the accessor path, written straight from
// the typed members. Every declared field number is below 16, so each tag is one byte. Sizes of the
// embedded messages are measured once, in the order the writer meets them (pre-order).
struct DirectWriter {
  // Borrowed from the caller and empty before the first Measure, because cursor starts at 0. The
  // root has no entry here: a frame with slots A and B, where A holds one entry c with nothing
  // embedded, records [A, c, B].
  std::vector<std::size_t>& sizes;
  std::size_t cursor = 0;

  static constexpr std::uint8_t Tag(int number, WireFormatLite::WireType type) {
    // Field 3 with the length-delimited type (2) gives 3 << 3 | 2 = 26. Field 15 still stays below
    // 128, so the tag needs no continuation byte.
    return static_cast<std::uint8_t>((number << 3) | type);
  }
  static std::size_t Int32Size(std::int32_t v) { return WireFormatLite::Int32Size(v); }
  // Length prefix plus payload, without the tag, which callers add: 300 bytes give 2 + 300 = 302.
  // The limit is tested before the narrowing cast, which could otherwise truncate the length.
  static std::size_t Delimited(std::size_t size) {
    if (size > static_cast<std::size_t>(INT_MAX)) throw ProtoEncodeError("Cannot encode a value longer than 2 GiB");
    return CodedOutputStream::VarintSize32(static_cast<std::uint32_t>(size)) + size;
  }
  // Emits seven bits at a time, lowest first, with the high bit marking that more follow: 300
  // becomes AC 02. There is no bounds check, so room must have been established by Measure.
  static std::uint8_t* Varint(std::uint64_t v, std::uint8_t* p) {
    while (v >= 0x80) {
      *p++ = static_cast<std::uint8_t>(v | 0x80);
      v >>= 7;
    }
    *p++ = static_cast<std::uint8_t>(v);
    return p;
  }
  static std::uint8_t* Int32(int number, std::int32_t v, std::uint8_t* p) {
    *p++ = Tag(number, WireFormatLite::WIRETYPE_VARINT);
    // Sign extension turns -1 into 64 one bits, written as nine FF bytes and then 01, which agrees
    // with what Int32Size counted.
    return Varint(static_cast<std::uint64_t>(static_cast<std::int64_t>(v)), p);  // negative: ten bytes
  }
  static std::uint8_t* Raw(std::string_view bytes, std::uint8_t* p) {
    // An empty view may have a null data pointer, which memcpy does not accept even for zero
    // bytes.
    if (!bytes.empty()) std::memcpy(p, bytes.data(), bytes.size());
    return p + bytes.size();
  }
  // Writes the tag and length of the next embedded message and consumes its size. As an argument
  // of the nested Write it runs before that body, so the cursor already points at the first child
  // when the child is written.
  std::uint8_t* Embedded(int number, std::uint8_t* p) {
    *p++ = Tag(number, WireFormatLite::WIRETYPE_LENGTH_DELIMITED);
    return Varint(sizes[cursor++], p);
  }

  std::size_t Measure(const one_cmd& m) {
    // Scalars are counted even when zero. With cmd_id 5, UID 300 and three payload bytes the total
    // is 1 + 1 + 1 + 2 + 1 + (1 + 3) = 10.
    std::size_t n = 1 + Int32Size(m.cmd_id) + 1 + WireFormatLite::UInt32Size(m.UID);
    // A null payload is left out, while an empty one that is not null still takes a tag and a zero
    // length. Write must use the same test.
    if (!m.cmd_data.isNull()) n += 1 + Delimited(m.cmd_data.size());
    return n + m.unknownFields().size();
  }
  std::size_t Measure(const CmdWithFrame& m) {
    std::size_t n = 1 + Int32Size(m.server_frame);
    if (m.cmd) n += 1 + Delimited(Push(m.cmd.get()));
    return n + m.unknownFields().size();
  }
  std::size_t Measure(const Slot& m) {
    std::size_t n = 1 + Int32Size(m.slot);
    for (const auto& c : m.cmd_list().items()) n += 1 + Delimited(Push(c.get()));
    return n + m.unknownFields().size();
  }
  std::size_t Measure(const Frame& m) {
    std::size_t n = 1 + Int32Size(m.time);
    for (const auto& s : m.slot_list().items()) n += 1 + Delimited(Push(s.get()));
    // The 4 stands for the one-byte tags of fields 5 to 8.
    n += 4 + Int32Size(m.server_from_slot) + Int32Size(m.server_to_slot) + Int32Size(m.server_curr_frame) +
         Int32Size(m.is_check_frame);
    return n + m.unknownFields().size();
  }
  // Measures an embedded message into its pre-order slot.
  template <class M>
  std::size_t Push(const M* m) {
    // The slot is reserved before recursing so that a parent precedes its children. It is kept as
    // an index because nested pushes may reallocate the vector.
    const std::size_t slot = sizes.size();
    sizes.push_back(0);
    const std::size_t n = Measure(*m);
    sizes[slot] = n;
    return n;
  }

  // Each Write overload must emit exactly what its Measure counted, under the same conditions; a
  // field added to one has to be added to the other.
  std::uint8_t* Write(const one_cmd& m, std::uint8_t* p) {
    p = Int32(1, m.cmd_id, p);
    *p++ = Tag(2, WireFormatLite::WIRETYPE_VARINT);
    p = Varint(m.UID, p);
    if (!m.cmd_data.isNull()) {
      *p++ = Tag(3, WireFormatLite::WIRETYPE_LENGTH_DELIMITED);
      p = Varint(m.cmd_data.size(), p);
      p = Raw(m.cmd_data.view(), p);
    }
    return Raw(m.unknownFields(), p);
  }
  std::uint8_t* Write(const CmdWithFrame& m, std::uint8_t* p) {
    p = Int32(1, m.server_frame, p);
    if (m.cmd) p = Write(*m.cmd, Embedded(2, p));
    return Raw(m.unknownFields(), p);
  }
  std::uint8_t* Write(const Slot& m, std::uint8_t* p) {
    p = Int32(1, m.slot, p);
    for (const auto& c : m.cmd_list().items()) p = Write(*c, Embedded(3, p));
    return Raw(m.unknownFields(), p);
  }
  std::uint8_t* Write(const Frame& m, std::uint8_t* p) {
    p = Int32(1, m.time, p);
    for (const auto& s : m.slot_list().items()) p = Write(*s, Embedded(3, p));
    p = Int32(5, m.server_from_slot, p);
    p = Int32(6, m.server_to_slot, p);
    p = Int32(7, m.server_curr_frame, p);
    p = Int32(8, m.is_check_frame, p);
    return Raw(m.unknownFields(), p);
  }
};

// The encoder; it sees the model's hooks. The decoder is TypeModel::Decoder (TypeModelDecoder.cpp).
struct TypeModel::Impl {
  const TypeModel& model;

  // A registered accessor takes precedence; a null entry falls back to the schema's built-in one.
  const IFieldAccessor* Access(int mi) const {
    return model.accessors_[mi] ? model.accessors_[mi] : kTypes[mi].builtIn;
  }

  // Checks the exact type before the nested schema is applied to the message. A null list element
  // fails here too, whereas a null single reference is skipped by the callers. The parent index
  // serves only the error text.
  static const ProtoMessage& Embedded(int parent, const Field& f, const ProtoMessage* m) {
    if (!m || !SameType(typeid(*m), *kTypes[f.nested].type))
      EncodeFail(parent,
                 "field " + std::to_string(f.number) + " holds something other than a " + kTypes[f.nested].name);
    return *m;
  }

  // ---- encoding ----

  // Sizes of the messages of one Write, in the order the writer meets them (pre-order), so that each
  // embedded message is measured once. Per thread, and kept between calls so that it stops allocating.
  std::vector<std::size_t>* sizes = nullptr;
  std::size_t cursor = 0;

  // With sizes null this only computes the total. Otherwise it also records a slot for every
  // message including the root, unlike DirectWriter.
  std::size_t Measure(int mi, const ProtoMessage& msg) const {
    std::size_t slot = 0;
    if (sizes) {
      slot = sizes->size();
      sizes->push_back(0);
    }
    auto* target = const_cast<ProtoMessage*>(&msg);  // GetValue only reads; the signature serves decoding too
    const IFieldAccessor* acc = Access(mi);
    std::size_t n = 0;
    for (int i = 0; i < kTypes[mi].fieldCount; ++i) {
      const Field& f = kTypes[mi].fields[i];
      ProtoValue v = acc->GetValue(target, f.number);
      if (!v.HasValue()) continue;
      // The type argument matters only for groups, which take a start and an end tag, so the int32
      // type gives the right tag size for every kind used here.
      const std::size_t tag = WireFormatLite::TagSize(f.number, WireFormatLite::TYPE_INT32);
      switch (f.kind) {
        case Kind::Int32:
          // Value throws InvalidCastError when an accessor answers with a kind other than the one
          // the schema declares.
          n += tag + WireFormatLite::Int32Size(v.Value<std::int32_t>());
          break;
        case Kind::UInt32:
          n += tag + WireFormatLite::UInt32Size(v.Value<std::uint32_t>());
          break;
        case Kind::Bytes: {
          const ByteArray* b = v.Value<ByteArray*>();
          // This leaves the switch only, so the next field is still measured.
          if (!b || b->isNull()) break;
          n += tag + LengthDelimited(mi, b->size());
          break;
        }
        case Kind::Message: {
          const ProtoMessage* m = v.Value<ProtoMessage*>();
          if (!m) break;
          n += tag + LengthDelimited(mi, Measure(f.nested, Embedded(mi, f, m)));
          break;
        }
        case Kind::Repeated: {
          const IProtoList* list = v.Value<IProtoList*>();
          if (!list) break;
          for (std::size_t e = 0; e < list->Count(); ++e)
            n += tag + LengthDelimited(mi, Measure(f.nested, Embedded(mi, f, list->At(e))));
          break;
        }
      }
    }
    n += msg.unknownFields().size();
    // Filled in last, since the total depends on the children, whose slots now follow this one.
    if (sizes) (*sizes)[slot] = n;
    return n;
  }

  static std::size_t LengthDelimited(int mi, std::size_t size) {
    if (size > static_cast<std::size_t>(INT_MAX)) EncodeFail(mi, "a value longer than 2 GiB");
    return CodedOutputStream::VarintSize32(static_cast<std::uint32_t>(size)) + size;
  }

  void Write(int mi, const ProtoMessage& msg, CodedOutputStream& out) {
    ++cursor;  // this message's own size slot
    auto* target = const_cast<ProtoMessage*>(&msg);
    const IFieldAccessor* acc = Access(mi);
    for (int i = 0; i < kTypes[mi].fieldCount; ++i) {
      const Field& f = kTypes[mi].fields[i];
      // Accessors are asked again in this pass and must give the same answers as during Measure,
      // or the recorded lengths no longer fit.
      ProtoValue v = acc->GetValue(target, f.number);
      if (!v.HasValue()) continue;
      switch (f.kind) {
        case Kind::Int32:
          WireFormatLite::WriteInt32(f.number, v.Value<std::int32_t>(), &out);
          break;
        case Kind::UInt32:
          WireFormatLite::WriteUInt32(f.number, v.Value<std::uint32_t>(), &out);
          break;
        case Kind::Bytes: {
          const ByteArray* b = v.Value<ByteArray*>();
          if (!b || b->isNull()) break;
          WireFormatLite::WriteTag(f.number, WireFormatLite::WIRETYPE_LENGTH_DELIMITED, &out);
          // The narrowing casts are exact because measuring refused any value above INT_MAX.
          out.WriteVarint32(static_cast<std::uint32_t>(b->size()));
          if (!b->empty()) out.WriteRaw(b->data(), static_cast<int>(b->size()));
          break;
        }
        case Kind::Message: {
          const ProtoMessage* m = v.Value<ProtoMessage*>();
          if (m) WriteEmbedded(mi, f, Embedded(mi, f, m), out);
          break;
        }
        case Kind::Repeated: {
          const IProtoList* list = v.Value<IProtoList*>();
          if (!list) break;
          for (std::size_t e = 0; e < list->Count(); ++e) WriteEmbedded(mi, f, Embedded(mi, f, list->At(e)), out);
          break;
        }
      }
    }
    std::string_view unknown = msg.unknownFields();
    if (!unknown.empty()) out.WriteRaw(unknown.data(), static_cast<int>(unknown.size()));
  }

  void WriteEmbedded(int mi, const Field& f, const ProtoMessage& m, CodedOutputStream& out) {
    // After each Write has stepped past its own slot, the cursor rests on the next embedded
    // message. For [root, A, c, B] the root moves it to 1, where A's size is read; A moves it to 2
    // for c, and c to 3 for B. A list that grew since measuring would run past the end.
    if (cursor >= sizes->size()) EncodeFail(mi, "the message changed while it was written");
    const std::size_t size = (*sizes)[cursor];
    WireFormatLite::WriteTag(f.number, WireFormatLite::WIRETYPE_LENGTH_DELIMITED, &out);
    out.WriteVarint32(static_cast<std::uint32_t>(size));
    Write(f.nested, m, out);
  }
};

TypeModel::TypeModel() = default;

// Built on the first call, with initialisation that the language makes thread-safe; every caller
// shares this one instance.
TypeModel& TypeModel::Default() {
  static TypeModel model;
  return model;
}

bool TypeModel::IsMessageType(const std::type_info& type) const { return IndexOf(type) >= 0; }

const char* TypeModel::MessageName(const std::type_info& type) const {
  const int i = IndexOf(type);
  return i < 0 ? nullptr : kTypes[i].name;
}

// Passing null restores the built-in accessor. The pointer is stored as given, so the accessor
// must stay alive while it is registered.
bool TypeModel::SetAccessor(const std::type_info& type, const IFieldAccessor* accessor) {
  const int i = IndexOf(type);
  if (i < 0) return false;
  accessors_[i] = accessor;
  return true;
}

// Null means either an unknown type or a type that uses its built-in accessor.
const IFieldAccessor* TypeModel::RegisteredAccessor(const std::type_info& type) const {
  const int i = IndexOf(type);
  return i < 0 ? nullptr : accessors_[i];
}

void TypeModel::SetObjectHooks(ObjectSource source, ObjectSink sink) {
  objectSource_ = source;
  objectSink_ = sink;
}

void TypeModel::SetObjectBatchHooks(ObjectBatchSource source, ObjectBatchReturn giveBack) {
  objectBatchSource_ = source;
  objectBatchReturn_ = giveBack;
}

void TypeModel::SetBufferHooks(BufferSource source, BufferSink sink) {
  bufferSource_ = source;
  bufferSink_ = sink;
}

void TypeModel::SetBufferBatchSource(BufferBatchSource source) { bufferBatchSource_ = source; }

std::unique_ptr<ProtoMessage> TypeModel::NewObject(const std::type_info& type) const {
  const int i = IndexOf(type);
  return i < 0 ? nullptr : NewObjectAt(i);
}

std::unique_ptr<ProtoMessage> TypeModel::NewObjectAt(int index) const {
  const std::type_info& type = *kTypes[index].type;
  // The hook's object is accepted only when its dynamic type is exactly the requested one.
  // Anything else is freed on leaving this block, and the schema's own maker supplies the message.
  if (objectSource_) {
    std::unique_ptr<ProtoMessage> p = objectSource_(type);
    if (p && SameType(DynamicType(*p), type)) return p;
  }
  return kTypes[index].make();
}

std::size_t TypeModel::Measure(const ProtoMessage& message) const {
  const int i = IndexOf(typeid(message));
  if (i < 0) throw ProtoEncodeError(std::string("Cannot encode ") + typeid(message).name() + ": not a message type");
  // Leaves sizes null, so no slots are recorded, and always goes through the accessors, even when
  // Write would take the direct path.
  return Impl{*this}.Measure(i, message);
}

// Answers the encoded size in every successful case. A result above capacity means that nothing
// was written: a 10-byte message offered 8 bytes returns 10 and leaves the buffer untouched, so
// the caller can retry with enough room.
std::size_t TypeModel::Write(const ProtoMessage& message, std::uint8_t* out, std::size_t capacity) const {
  const int i = IndexOf(typeid(message));
  if (i < 0) throw ProtoEncodeError(std::string("Cannot encode ") + typeid(message).name() + ": not a message type");
  thread_local std::vector<std::size_t> sizes;
  // Drops the sizes of this thread's previous call, including one that ended in an exception,
  // while keeping the storage. An accessor must not call Write from GetValue, since that would
  // clear the sizes in use.
  sizes.clear();
  if (StandardAccess()) return WriteDirect(i, message, out, capacity, sizes);
  Impl impl{*this, &sizes, 0};
  const std::size_t size = impl.Measure(i, message);
  if (size > capacity || size == 0) return size;
  if (size > static_cast<std::size_t>(INT_MAX)) EncodeFail(i, "a message longer than 2 GiB");
  // The stream covers exactly the measured size, not the whole capacity, so an encoding that turns
  // out longer becomes a stream error.
  ArrayOutputStream sink(out, static_cast<int>(size));
  CodedOutputStream coded(&sink);
  impl.Write(i, message, coded);
  // Flushes buffered bytes and hands back unused space; the error flag and byte count are checked
  // only after that.
  coded.Trim();
  if (coded.HadError() || static_cast<std::size_t>(coded.ByteCount()) != size)
    EncodeFail(i, "the message changed its size while it was written");
  return size;
}

// Compares exact types, so an accessor derived from a built-in one counts as foreign. One foreign
// accessor sends every message through Impl, even those that do not contain its type.
bool TypeModel::StandardAccess() const {
  for (int i = 0; i < kTypeCount; ++i) {
    const IFieldAccessor* a = accessors_[i];
    if (a && typeid(*a) != typeid(*kTypes[i].builtIn)) return false;
  }
  return true;
}

std::size_t TypeModel::WriteDirect(int index, const ProtoMessage& message, std::uint8_t* out, std::size_t capacity,
                                   std::vector<std::size_t>& sizes) const {
  // The same writer serves both passes, because the sizes collected by measure are consumed
  // through its cursor by write.
  DirectWriter w{sizes};
  auto measure = [&](const auto& m) { return w.Measure(m); };
  auto write = [&](const auto& m) { return w.Write(m, out); };
  auto visit = [&](auto&& f) {
    // The casts rely on index having been found from the message's dynamic type. One visitor
    // drives both passes, so they cannot disagree on the type.
    switch (index) {
      case kFrame:
        return f(static_cast<const Frame&>(message));
      case kSlot:
        return f(static_cast<const Slot&>(message));
      case kCmdWithFrame:
        return f(static_cast<const CmdWithFrame&>(message));
      default:
        return f(static_cast<const one_cmd&>(message));
    }
  };
  const std::size_t size = visit(measure);
  if (size > capacity || size == 0) return size;
  if (size > static_cast<std::size_t>(INT_MAX)) EncodeFail(index, "a message longer than 2 GiB");
  if (static_cast<std::size_t>(visit(write) - out) != size)
    EncodeFail(index, "the message changed its size while it was written");
  return size;
}

}  // namespace battle

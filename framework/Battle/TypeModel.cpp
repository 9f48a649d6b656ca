#include "framework/Battle/TypeModel.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>
#include <google/protobuf/wire_format_lite.h>

#include <climits>
#include <cstring>
#include <string>
#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "framework/Battle/CmdWithFrameDecorator.h"
#include "framework/Battle/NtfBattleFrameDataDecorator.h"
#include "framework/Battle/OneCmdDecorator.h"
#include "framework/Battle/OneSlotDecorator.h"
#include "framework/Battle/ProtoErrors.h"
#include "framework/Battle/ProtoList.h"
#include "framework/Battle/ntf_battle_frame_data.h"
#include "framework/Battle/one_cmd.h"

namespace battle {

namespace {

using google::protobuf::io::ArrayOutputStream;
using google::protobuf::io::CodedInputStream;
using google::protobuf::io::CodedOutputStream;
using google::protobuf::internal::WireFormatLite;
using CustomDataStruct::ByteArray;

enum class Kind { Int32, UInt32, Bytes, Message, Repeated };

struct Field {
  int number;
  Kind kind;
  int nested;  // index into kTypes of the embedded message type, or -1
};

struct MessageType {
  const std::type_info* type;
  const char* name;
  const Field* fields;  // ascending by number
  int fieldCount;
  const IFieldAccessor* builtIn;
  std::unique_ptr<ProtoMessage> (*make)();
};

using Frame = ntf_battle_frame_data;
using Slot = ntf_battle_frame_data::one_slot;
using CmdWithFrame = ntf_battle_frame_data::cmd_with_frame;

constexpr int kMaxTagBytes = 5;
constexpr int kMaxLengthBytes = 5;

constexpr int kFrame = 0, kSlot = 1, kCmdWithFrame = 2, kCmd = 3, kTypeCount = 4;

const Field kFrameFields[] = {{1, Kind::Int32, -1}, {3, Kind::Repeated, kSlot}, {5, Kind::Int32, -1},
                              {6, Kind::Int32, -1}, {7, Kind::Int32, -1},       {8, Kind::Int32, -1}};
const Field kSlotFields[] = {{1, Kind::Int32, -1}, {3, Kind::Repeated, kCmdWithFrame}};
const Field kCmdWithFrameFields[] = {{1, Kind::Int32, -1}, {2, Kind::Message, kCmd}};
const Field kCmdFields[] = {{1, Kind::Int32, -1}, {2, Kind::UInt32, -1}, {3, Kind::Bytes, -1}};

const NtfBattleFrameDataDecorator kFrameAccess;
const OneSlotDecorator kSlotAccess;
const CmdWithFrameDecorator kCmdWithFrameAccess;
const OneCmdDecorator kCmdAccess;

template <class T>
std::unique_ptr<ProtoMessage> Make() {
  return std::make_unique<T>();
}

const MessageType kTypes[kTypeCount] = {
    {&typeid(Frame), "ntf_battle_frame_data", kFrameFields, 6, &kFrameAccess, &Make<Frame>},
    {&typeid(Slot), "one_slot", kSlotFields, 2, &kSlotAccess, &Make<Slot>},
    {&typeid(CmdWithFrame), "cmd_with_frame", kCmdWithFrameFields, 2, &kCmdWithFrameAccess, &Make<CmdWithFrame>},
    {&typeid(one_cmd), "one_cmd", kCmdFields, 3, &kCmdAccess, &Make<one_cmd>},
};

int IndexOf(const std::type_info& type) {
  for (int i = 0; i < kTypeCount; ++i)
    if (kTypes[i].type == &type) return i;
  for (int i = 0; i < kTypeCount; ++i)
    if (*kTypes[i].type == type) return i;
  return -1;
}

const Field* FindField(int mi, int number) {
  const MessageType& t = kTypes[mi];
  for (int i = 0; i < t.fieldCount; ++i)
    if (t.fields[i].number == number) return &t.fields[i];
  return nullptr;
}

[[noreturn]] void EncodeFail(int mi, const std::string& why) {
  throw ProtoEncodeError(std::string("Cannot encode ") + kTypes[mi].name + ": " + why);
}

}  // namespace

// The direct encoder, for when every message type is reached through its standard accessor (which
// only reads the message's own members): the same bytes as the accessor path, written straight from
// the typed members. Every declared field number is below 16, so each tag is one byte. Sizes of the
// embedded messages are measured once, in the order the writer meets them (pre-order).
struct DirectWriter {
  std::vector<std::size_t>& sizes;
  std::size_t cursor = 0;

  static constexpr std::uint8_t Tag(int number, WireFormatLite::WireType type) {
    return static_cast<std::uint8_t>((number << 3) | type);
  }
  static std::size_t Int32Size(std::int32_t v) { return WireFormatLite::Int32Size(v); }
  static std::size_t Delimited(std::size_t size) {
    if (size > static_cast<std::size_t>(INT_MAX)) throw ProtoEncodeError("Cannot encode a value longer than 2 GiB");
    return CodedOutputStream::VarintSize32(static_cast<std::uint32_t>(size)) + size;
  }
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
    return Varint(static_cast<std::uint64_t>(static_cast<std::int64_t>(v)), p);  // negative: ten bytes
  }
  static std::uint8_t* Raw(std::string_view bytes, std::uint8_t* p) {
    if (!bytes.empty()) std::memcpy(p, bytes.data(), bytes.size());
    return p + bytes.size();
  }
  std::uint8_t* Embedded(int number, std::uint8_t* p) {
    *p++ = Tag(number, WireFormatLite::WIRETYPE_LENGTH_DELIMITED);
    return Varint(sizes[cursor++], p);
  }

  std::size_t Measure(const one_cmd& m) {
    std::size_t n = 1 + Int32Size(m.cmd_id) + 1 + WireFormatLite::UInt32Size(m.UID);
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
    n += 4 + Int32Size(m.server_from_slot) + Int32Size(m.server_to_slot) + Int32Size(m.server_curr_frame) +
         Int32Size(m.is_check_frame);
    return n + m.unknownFields().size();
  }
  // Measures an embedded message into its pre-order slot.
  template <class M>
  std::size_t Push(const M* m) {
    const std::size_t slot = sizes.size();
    sizes.push_back(0);
    const std::size_t n = Measure(*m);
    sizes[slot] = n;
    return n;
  }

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

// The encoder and decoder; they see the model's hooks.
struct TypeModel::Impl {
  const TypeModel& model;

  const IFieldAccessor* Access(int mi) const {
    return model.accessors_[mi] ? model.accessors_[mi] : kTypes[mi].builtIn;
  }

  static const ProtoMessage& Embedded(int parent, const Field& f, const ProtoMessage* m) {
    if (!m || !SameType(typeid(*m), *kTypes[f.nested].type))
      EncodeFail(parent, "field " + std::to_string(f.number) + " holds something other than a " +
                             kTypes[f.nested].name);
    return *m;
  }

  // ---- encoding ----

  // Sizes of the messages of one Write, in the order the writer meets them (pre-order), so that each
  // embedded message is measured once. Per thread, and kept between calls so that it stops allocating.
  std::vector<std::size_t>* sizes = nullptr;
  std::size_t cursor = 0;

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
      const std::size_t tag = WireFormatLite::TagSize(f.number, WireFormatLite::TYPE_INT32);
      switch (f.kind) {
        case Kind::Int32:
          n += tag + WireFormatLite::Int32Size(v.Value<std::int32_t>());
          break;
        case Kind::UInt32:
          n += tag + WireFormatLite::UInt32Size(v.Value<std::uint32_t>());
          break;
        case Kind::Bytes: {
          const ByteArray* b = v.Value<ByteArray*>();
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
    if (cursor >= sizes->size()) EncodeFail(mi, "the message changed while it was written");
    const std::size_t size = (*sizes)[cursor];
    WireFormatLite::WriteTag(f.number, WireFormatLite::WIRETYPE_LENGTH_DELIMITED, &out);
    out.WriteVarint32(static_cast<std::uint32_t>(size));
    Write(f.nested, m, out);
  }

  // ---- decoding ----

  // Sends a message that a failed decode had taken back to the object sink (or frees it).
  class Held {
   public:
    Held(const TypeModel& model, std::unique_ptr<ProtoMessage> p) : model_(model), p_(std::move(p)) {}
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() {
      if (p_ && model_.objectSink_) model_.objectSink_(std::move(p_));
    }
    ProtoMessage& operator*() const { return *p_; }
    std::unique_ptr<ProtoMessage>& Ref() { return p_; }
    std::unique_ptr<ProtoMessage> Release() { return std::move(p_); }

   private:
    const TypeModel& model_;
    std::unique_ptr<ProtoMessage> p_;
  };

  // A bytes field that occurred more than once in one decode: its bytes so far, joined into one exact
  // array when the decode ends, so that many occurrences cost linear time and no arrays of passing
  // sizes reach the array pool.
  struct PendingBytes {
    const IFieldAccessor* access;
    std::string bytes;
  };
  struct FieldKey {
    ProtoMessage* message;
    int number;
    bool operator==(const FieldKey&) const = default;
  };
  struct FieldKeyHash {
    std::size_t operator()(const FieldKey& k) const {
      return std::hash<const void*>()(k.message) ^ static_cast<std::size_t>(k.number);
    }
  };

  // Objects of one type taken from the batch source ahead of need: a frame's dozens of messages cost a
  // few holds of each pool's lock instead of one each. Batches double from 1 to 64, so a decode takes
  // less than twice what it needs; what it did not use goes back when it ends.
  struct Stash {
    static constexpr std::size_t kMost = 64;
    std::unique_ptr<ProtoMessage> items[kMost];
    std::size_t next = 0, count = 0, ask = 1;
  };

  struct Reader {
    const Impl& impl;
    CodedInputStream in;
    const std::uint8_t* base;
    std::unordered_map<FieldKey, PendingBytes, FieldKeyHash> pending{};  // empty unless a bytes field repeats
    Stash stash[kTypeCount]{};
    // Every type is reached through its standard accessor: fields are stored straight into the typed
    // members, as those accessors would.
    const bool direct;

    Reader(const Impl& i, const std::uint8_t* data, int size)
        : impl(i), in(data, size), base(data), direct(i.model.StandardAccess()) {}

    // The declared 32-bit field `number` of a message of type mi.
    static std::int32_t& Int32Field(int mi, ProtoMessage& msg, int number) {
      switch (mi) {
        case kFrame: {
          auto& m = static_cast<Frame&>(msg);
          switch (number) {
            case 1: return m.time;
            case 5: return m.server_from_slot;
            case 6: return m.server_to_slot;
            case 7: return m.server_curr_frame;
            default: return m.is_check_frame;
          }
        }
        case kSlot: return static_cast<Slot&>(msg).slot;
        case kCmdWithFrame: return static_cast<CmdWithFrame&>(msg).server_frame;
        default: return static_cast<one_cmd&>(msg).cmd_id;
      }
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    ~Reader() {
      if (!impl.model.objectBatchReturn_) return;
      for (int mi = 0; mi < kTypeCount; ++mi) {
        Stash& s = stash[mi];
        if (s.next < s.count) impl.model.objectBatchReturn_(*kTypes[mi].type, s.items + s.next, s.count - s.next);
      }
    }

    // A new object of type mi for the tree being decoded.
    std::unique_ptr<ProtoMessage> Take(int mi) {
      const TypeModel& model = impl.model;
      if (!model.objectBatchSource_) return model.NewObjectAt(mi);
      Stash& s = stash[mi];
      if (s.next == s.count) {
        s.next = 0;
        s.count = model.objectBatchSource_(*kTypes[mi].type, s.items, s.ask);
        if (s.ask < Stash::kMost) s.ask *= 2;
      }
      while (s.next < s.count) {
        std::unique_ptr<ProtoMessage> p = std::move(s.items[s.next++]);
        if (p && SameType(typeid(*p), *kTypes[mi].type)) return p;
      }
      return kTypes[mi].make();
    }

    [[noreturn]] void Fail(int mi, const std::string& why) {
      throw ProtoDecodeError(std::string("Cannot decode ") + kTypes[mi].name + ": " + why + " (at byte " +
                             std::to_string(in.CurrentPosition()) + ")");
    }

    int ReadLength(int mi, const Field& f) { return ReadLength(mi, f.number); }

    // A length is a varint of at most five bytes, below 2 GiB, and must fit in what remains.
    int ReadLength(int mi, int number) {
      const int start = in.CurrentPosition();
      int len = 0;
      if (!in.ReadVarintSizeAsInt(&len) || len < 0 || in.CurrentPosition() - start > kMaxLengthBytes)
        Fail(mi, "malformed length of field " + std::to_string(number));
      if (len > in.BytesUntilLimit())
        Fail(mi, "field " + std::to_string(number) + " claims " + std::to_string(len) + " bytes, " +
                     std::to_string(in.BytesUntilLimit()) + " remain");
      return len;
    }

    void ReadMessage(int mi, ProtoMessage& msg) {
      const IFieldAccessor* acc = impl.Access(mi);
      while (in.BytesUntilLimit() > 0) {
        const int start = in.CurrentPosition();
        const std::uint32_t tag = in.ReadTagNoLastTag();
        if (tag == 0) Fail(mi, "truncated or invalid tag");
        // A tag is a 32-bit varint: at most five bytes. The reader would drop the excess bits of a
        // longer one, and a retained field would then be written back in a form that standard readers
        // refuse.
        if (in.CurrentPosition() - start > kMaxTagBytes) Fail(mi, "tag longer than five bytes");
        const int number = WireFormatLite::GetTagFieldNumber(tag);
        const auto wireType = WireFormatLite::GetTagWireType(tag);
        if (number == 0) Fail(mi, "field number 0");
        const Field* f = FindField(mi, number);
        if (!f) {
          if (wireType == WireFormatLite::WIRETYPE_END_GROUP) Fail(mi, "end of a group that was not started");
          if (wireType == WireFormatLite::WIRETYPE_LENGTH_DELIMITED) {
            // Retained bytes are written back as they came, so their length is held to the same rule.
            if (!in.Skip(ReadLength(mi, number))) Fail(mi, "truncated unrecognised field " + std::to_string(number));
          } else if (!WireFormatLite::SkipField(&in, tag)) {
            Fail(mi, "malformed unrecognised field " + std::to_string(number));
          }
          msg.AppendUnknownFields(base + start, static_cast<std::size_t>(in.CurrentPosition() - start));
          continue;
        }
        const auto expected = (f->kind == Kind::Int32 || f->kind == Kind::UInt32)
                                  ? WireFormatLite::WIRETYPE_VARINT
                                  : WireFormatLite::WIRETYPE_LENGTH_DELIMITED;
        if (wireType != expected)
          Fail(mi, "field " + std::to_string(number) + " has wire type " + std::to_string(wireType) + " where " +
                       std::to_string(expected) + " is declared");
        switch (f->kind) {
          case Kind::Int32: {
            std::int32_t v = 0;
            if (!WireFormatLite::ReadPrimitive<std::int32_t, WireFormatLite::TYPE_INT32>(&in, &v))
              Fail(mi, "malformed varint in field " + std::to_string(number));
            if (direct) Int32Field(mi, msg, number) = v;
            else acc->SetValue(&msg, ProtoValue(v), number);
            break;
          }
          case Kind::UInt32: {
            std::uint32_t v = 0;
            if (!WireFormatLite::ReadPrimitive<std::uint32_t, WireFormatLite::TYPE_UINT32>(&in, &v))
              Fail(mi, "malformed varint in field " + std::to_string(number));
            if (direct) static_cast<one_cmd&>(msg).UID = v;  // the one unsigned field
            else acc->SetValue(&msg, ProtoValue(v), number);
            break;
          }
          case Kind::Bytes:
            ReadBytes(mi, *f, msg, acc);
            break;
          case Kind::Message:
            ReadEmbedded(mi, *f, msg, acc);
            break;
          case Kind::Repeated:
            ReadElement(mi, *f, msg, acc);
            break;
        }
      }
    }

    void ReadBytes(int mi, const Field& f, ProtoMessage& msg, const IFieldAccessor* acc) {
      const int len = ReadLength(mi, f);
      auto joined = pending.empty() ? pending.end() : pending.find(FieldKey{&msg, f.number});
      if (joined != pending.end()) {
        AppendTo(mi, f, joined->second.bytes, len);
        return;
      }
      // The one bytes field is one_cmd's payload.
      ByteArray* old = nullptr;
      if (direct) {
        old = &static_cast<one_cmd&>(msg).cmd_data;
      } else {
        ProtoValue existing = acc->GetValue(&msg, f.number);
        old = existing.HasValue() ? existing.Value<ByteArray*>() : nullptr;
      }
      if (old && old->isNull()) old = nullptr;
      if (len == 0) {
        if (old) return;
        if (direct) static_cast<one_cmd&>(msg).cmd_data = ByteArray(0);
        else acc->SetValue(&msg, ProtoValue(ByteArray(0)), f.number);
        return;
      }
      if (old && !old->empty()) {  // a later occurrence: appended to the bytes already read
        PendingBytes& p = pending[FieldKey{&msg, f.number}];
        p.access = acc;
        p.bytes.assign(reinterpret_cast<const char*>(old->data()), old->size());
        AppendTo(mi, f, p.bytes, len);
        return;
      }
      ByteArray bytes = impl.NewBuffer(len);
      if (!in.ReadRaw(bytes.data(), len)) {
        impl.DropBuffer(std::move(bytes));
        Fail(mi, "truncated field " + std::to_string(f.number));
      }
      if (direct) static_cast<one_cmd&>(msg).cmd_data = std::move(bytes);
      else acc->SetValue(&msg, ProtoValue(std::move(bytes)), f.number);
    }

    void AppendTo(int mi, const Field& f, std::string& bytes, int len) {
      if (bytes.size() + static_cast<std::size_t>(len) > static_cast<std::size_t>(INT_MAX))
        Fail(mi, "field " + std::to_string(f.number) + " grows past 2 GiB");
      const std::size_t at = bytes.size();
      bytes.resize(at + static_cast<std::size_t>(len));
      if (!in.ReadRaw(bytes.data() + at, len)) Fail(mi, "truncated field " + std::to_string(f.number));
    }

    // Replaces each repeated bytes field's first array by one exact array holding all its occurrences.
    void JoinPending() {
      for (auto& [key, p] : pending) {
        ByteArray joined = impl.NewBuffer(static_cast<int>(p.bytes.size()));
        std::memcpy(joined.data(), p.bytes.data(), p.bytes.size());
        ProtoValue first = p.access->GetValue(key.message, key.number);
        if (first.HasValue()) impl.DropBuffer(std::move(*first.Value<ByteArray*>()));
        p.access->SetValue(key.message, ProtoValue(std::move(joined)), key.number);
      }
    }

    void ReadEmbedded(int mi, const Field& f, ProtoMessage& msg, const IFieldAccessor* acc) {
      const int len = ReadLength(mi, f);
      // The one embedded message field is cmd_with_frame's cmd.
      ProtoMessage* current = nullptr;
      if (direct) {
        current = static_cast<CmdWithFrame&>(msg).cmd.get();
      } else {
        ProtoValue existing = acc->GetValue(&msg, f.number);
        current = existing.HasValue() ? existing.Value<ProtoMessage*>() : nullptr;
      }
      const auto limit = in.PushLimit(len);
      if (current) {
        if (!SameType(typeid(*current), *kTypes[f.nested].type)) Fail(mi, "field " + std::to_string(f.number) + " holds another type");
        ReadMessage(f.nested, *current);  // merged into the message already read
        in.PopLimit(limit);
        return;
      }
      Held child(impl.model, Take(f.nested));
      ReadMessage(f.nested, *child);
      in.PopLimit(limit);
      if (direct) static_cast<CmdWithFrame&>(msg).cmd.reset(static_cast<one_cmd*>(child.Release().release()));
      else acc->SetValue(&msg, ProtoValue(child.Release()), f.number);
    }

    void ReadElement(int mi, const Field& f, ProtoMessage& msg, const IFieldAccessor* acc) {
      const int len = ReadLength(mi, f);
      Held child(impl.model, Take(f.nested));
      const auto limit = in.PushLimit(len);
      ReadMessage(f.nested, *child);
      in.PopLimit(limit);
      if (direct) {  // Take answered an object of the element type
        if (mi == kFrame)
          static_cast<Frame&>(msg).slot_list().Add(std::unique_ptr<Slot>(static_cast<Slot*>(child.Release().release())));
        else
          static_cast<Slot&>(msg).cmd_list().Add(
              std::unique_ptr<CmdWithFrame>(static_cast<CmdWithFrame*>(child.Release().release())));
        return;
      }
      ProtoValue list = acc->GetValue(&msg, f.number);
      if (list.HasValue()) {
        list.Value<IProtoList*>()->AddMessage(child.Ref());  // appended to the message's own list in place
      } else {
        acc->SetValue(&msg, ProtoValue(child.Release()), f.number);
      }
    }
  };

  ByteArray NewBuffer(int length) const {
    return model.bufferSource_ ? model.bufferSource_(length) : ByteArray(static_cast<std::size_t>(length));
  }
  void DropBuffer(ByteArray&& bytes) const {
    if (model.bufferSink_) model.bufferSink_(std::move(bytes));
    else bytes = ByteArray();
  }
};

TypeModel::TypeModel() = default;

TypeModel& TypeModel::Default() {
  static TypeModel model;
  return model;
}

bool TypeModel::IsMessageType(const std::type_info& type) const { return IndexOf(type) >= 0; }

const char* TypeModel::MessageName(const std::type_info& type) const {
  const int i = IndexOf(type);
  return i < 0 ? nullptr : kTypes[i].name;
}

bool TypeModel::SetAccessor(const std::type_info& type, const IFieldAccessor* accessor) {
  const int i = IndexOf(type);
  if (i < 0) return false;
  accessors_[i] = accessor;
  return true;
}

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

std::unique_ptr<ProtoMessage> TypeModel::NewObject(const std::type_info& type) const {
  const int i = IndexOf(type);
  return i < 0 ? nullptr : NewObjectAt(i);
}

std::unique_ptr<ProtoMessage> TypeModel::NewObjectAt(int index) const {
  const std::type_info& type = *kTypes[index].type;
  if (objectSource_) {
    std::unique_ptr<ProtoMessage> p = objectSource_(type);
    if (p && SameType(typeid(*p), type)) return p;
  }
  return kTypes[index].make();
}

std::size_t TypeModel::Measure(const ProtoMessage& message) const {
  const int i = IndexOf(typeid(message));
  if (i < 0) throw ProtoEncodeError(std::string("Cannot encode ") + typeid(message).name() + ": not a message type");
  return Impl{*this}.Measure(i, message);
}

std::size_t TypeModel::Write(const ProtoMessage& message, std::uint8_t* out, std::size_t capacity) const {
  const int i = IndexOf(typeid(message));
  if (i < 0) throw ProtoEncodeError(std::string("Cannot encode ") + typeid(message).name() + ": not a message type");
  thread_local std::vector<std::size_t> sizes;
  sizes.clear();
  if (StandardAccess()) return WriteDirect(i, message, out, capacity, sizes);
  Impl impl{*this, &sizes, 0};
  const std::size_t size = impl.Measure(i, message);
  if (size > capacity || size == 0) return size;
  if (size > static_cast<std::size_t>(INT_MAX)) EncodeFail(i, "a message longer than 2 GiB");
  ArrayOutputStream sink(out, static_cast<int>(size));
  CodedOutputStream coded(&sink);
  impl.Write(i, message, coded);
  coded.Trim();
  if (coded.HadError() || static_cast<std::size_t>(coded.ByteCount()) != size)
    EncodeFail(i, "the message changed its size while it was written");
  return size;
}

bool TypeModel::StandardAccess() const {
  for (int i = 0; i < kTypeCount; ++i) {
    const IFieldAccessor* a = accessors_[i];
    if (a && typeid(*a) != typeid(*kTypes[i].builtIn)) return false;
  }
  return true;
}

std::size_t TypeModel::WriteDirect(int index, const ProtoMessage& message, std::uint8_t* out, std::size_t capacity,
                                   std::vector<std::size_t>& sizes) const {
  DirectWriter w{sizes};
  auto measure = [&](const auto& m) { return w.Measure(m); };
  auto write = [&](const auto& m) { return w.Write(m, out); };
  auto visit = [&](auto&& f) {
    switch (index) {
      case kFrame: return f(static_cast<const Frame&>(message));
      case kSlot: return f(static_cast<const Slot&>(message));
      case kCmdWithFrame: return f(static_cast<const CmdWithFrame&>(message));
      default: return f(static_cast<const one_cmd&>(message));
    }
  };
  const std::size_t size = visit(measure);
  if (size > capacity || size == 0) return size;
  if (size > static_cast<std::size_t>(INT_MAX)) EncodeFail(index, "a message longer than 2 GiB");
  if (static_cast<std::size_t>(visit(write) - out) != size) EncodeFail(index, "the message changed its size while it was written");
  return size;
}

std::unique_ptr<ProtoMessage> TypeModel::Read(const std::type_info& type, const std::uint8_t* data,
                                              std::size_t size) const {
  const int i = IndexOf(type);
  if (i < 0) throw ProtoDecodeError(std::string("Cannot decode ") + type.name() + ": not a message type");
  if (size > static_cast<std::size_t>(INT_MAX))
    throw ProtoDecodeError(std::string("Cannot decode ") + kTypes[i].name + ": longer than 2 GiB");
  Impl impl{*this};
  Impl::Reader reader(impl, data, static_cast<int>(size));
  Impl::Held root(*this, NewObjectAt(i));
  reader.in.PushLimit(static_cast<int>(size));
  reader.ReadMessage(i, *root);
  reader.JoinPending();
  return root.Release();
}

}  // namespace battle

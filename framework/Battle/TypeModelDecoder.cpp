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

// The decoder; it sees the model's hooks.
struct TypeModel::Decoder {
  const TypeModel& model;

  const IFieldAccessor* Access(int mi) const {
    return model.accessors_[mi] ? model.accessors_[mi] : kTypes[mi].builtIn;
  }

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

  // Objects of one type taken from the batch source ahead of need: a frame's dozens of messages cost
  // one hold of each pool's lock instead of one each. The first batch asks for as many as the last
  // decode on this thread used, later ones double up to 64; what a decode did not use goes back when it
  // ends.
  struct Stash {
    static constexpr std::size_t kMost = 64;
    std::unique_ptr<ProtoMessage> items[kMost];
    std::size_t next = 0, count = 0, ask = 1, used = 0;
    std::size_t lastUse = 1;
  };

  // A payload met while reading the standard way: its bytes stay in the input until the walk ends,
  // when every payload array of the tree is taken from the array pool in one go.
  struct Payload {
    one_cmd* owner;
    const std::uint8_t* data;
    int length;
  };

  // The working storage of one decode, kept per thread between decodes so that it stops allocating.
  struct Scratch {
    Stash stash[kTypeCount];
    std::vector<Payload> payloads;
    std::vector<int> sizes;
    std::vector<ByteArray> arrays;
    bool busy = false;
  };

  struct Reader {
    const Decoder& impl;
    const std::uint8_t* const base;
    std::unordered_map<FieldKey, PendingBytes, FieldKeyHash> pending{};  // empty unless a bytes field repeats
    // Every type is reached through its standard accessor: fields are stored straight into the typed
    // members, as those accessors would, and payload arrays are taken in one batch at the end.
    const bool direct;
    // Storage of its own for a decode nested in another one on this thread (through a hook); declared
    // before `scratch`, since Claim may make `scratch` refer to it.
    std::unique_ptr<Scratch> own;
    Scratch& scratch;
    // Groups inside unrecognised fields may nest this deep.
    static constexpr int kMaxGroupDepth = 100;

    static Scratch& ThreadScratch() {
      thread_local Scratch scratch;
      return scratch;
    }
    Scratch& Claim() {
      Scratch& t = ThreadScratch();
      if (!t.busy) return t;
      own = std::make_unique<Scratch>();
      return *own;
    }

    Reader(const Decoder& i, const std::uint8_t* data)
        : impl(i), base(data), direct(i.model.StandardAccess()), scratch(Claim()) {
      scratch.busy = true;
      scratch.payloads.clear();
      for (Stash& s : scratch.stash) {
        s.next = s.count = s.used = 0;
        s.ask = std::min(s.lastUse, Stash::kMost);
      }
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    ~Reader() {
      for (int mi = 0; mi < kTypeCount; ++mi) {
        Stash& s = scratch.stash[mi];
        if (s.used > 0) s.lastUse = s.used;
        if (s.next == s.count) continue;
        if (impl.model.objectBatchReturn_)
          impl.model.objectBatchReturn_(*kTypes[mi].type, s.items + s.next, s.count - s.next);
        for (std::size_t k = s.next; k < s.count; ++k) s.items[k].reset();  // what the pool did not take back
      }
      scratch.busy = false;
    }

    // A new object of type mi for the tree being decoded.
    std::unique_ptr<ProtoMessage> Take(int mi) {
      const TypeModel& owner = impl.model;
      if (!owner.objectBatchSource_) return owner.NewObjectAt(mi);
      Stash& s = scratch.stash[mi];
      ++s.used;
      if (s.next == s.count) {
        s.next = 0;
        s.count = owner.objectBatchSource_(*kTypes[mi].type, s.items, s.ask);
        s.ask = std::min(s.ask * 2, Stash::kMost);
      }
      while (s.next < s.count) {
        std::unique_ptr<ProtoMessage> p = std::move(s.items[s.next++]);
        if (p && SameType(DynamicType(*p), *kTypes[mi].type)) return p;
      }
      return kTypes[mi].make();
    }

    [[noreturn]] void Fail(int mi, const std::uint8_t* at, const std::string& why) const {
      throw ProtoDecodeError(std::string("Cannot decode ") + kTypes[mi].name + ": " + why + " (at byte " +
                             std::to_string(at - base) + ")");
    }

    // ---- wire primitives: every read stays before `end`, the end of the message being read ----

    // A varint of at most ten bytes (bits past the 64th dropped); null when it reaches `end` unfinished
    // or runs longer.
    static const std::uint8_t* Varint(const std::uint8_t* p, const std::uint8_t* end, std::uint64_t& v) {
      if (p < end && *p < 0x80) {
        v = *p;
        return p + 1;
      }
      return VarintSlow(p, end, v);
    }
    static const std::uint8_t* VarintSlow(const std::uint8_t* p, const std::uint8_t* end, std::uint64_t& v) {
      std::uint64_t r = 0;
      for (int shift = 0; shift < 70 && p < end; shift += 7) {
        const std::uint8_t b = *p++;
        r |= static_cast<std::uint64_t>(b & 0x7f) << shift;
        if (b < 0x80) {
          v = r;
          return p;
        }
      }
      return nullptr;
    }

    // A 32-bit varint field value: the low 32 bits of a varint of up to ten bytes (a negative int32
    // takes ten).
    const std::uint8_t* Value32(int mi, int number, const std::uint8_t* p, const std::uint8_t* end,
                                std::uint32_t& v) const {
      std::uint64_t w = 0;
      const std::uint8_t* q = Varint(p, end, w);
      if (!q) Fail(mi, p, "malformed varint in field " + std::to_string(number));
      v = static_cast<std::uint32_t>(w);
      return q;
    }

    // A length is a varint of at most five bytes, below 2 GiB, and must fit in what remains.
    const std::uint8_t* Length(int mi, int number, const std::uint8_t* p, const std::uint8_t* end, int& len) const {
      if (p < end && *p < 0x80 && *p < end - p) {
        len = *p;
        return p + 1;
      }
      return LengthSlow(mi, number, p, end, len);
    }
    const std::uint8_t* LengthSlow(int mi, int number, const std::uint8_t* p, const std::uint8_t* end, int& len) const {
      std::uint64_t w = 0;
      const std::uint8_t* q = Varint(p, end, w);
      if (!q || w > static_cast<std::uint64_t>(INT_MAX) || q - p > kMaxLengthBytes)
        Fail(mi, q ? q : p, "malformed length of field " + std::to_string(number));
      if (w > static_cast<std::uint64_t>(end - q))
        Fail(mi, q,
             "field " + std::to_string(number) + " claims " + std::to_string(w) + " bytes, " + std::to_string(end - q) +
                 " remain");
      len = static_cast<int>(w);
      return q;
    }

    // Skips the value of an unrecognised field whose tag has been read (not length-delimited at the
    // top of a message; see Unrecognised); null when it is malformed (field number 0 included).
    // `depth` counts the open groups.
    static const std::uint8_t* SkipValue(std::uint32_t tag, const std::uint8_t* p, const std::uint8_t* end, int depth) {
      if ((tag >> 3) == 0) return nullptr;
      std::uint64_t w = 0;
      switch (tag & 7) {
        case WireFormatLite::WIRETYPE_VARINT:
          return Varint(p, end, w);
        case WireFormatLite::WIRETYPE_FIXED64:
          return end - p >= 8 ? p + 8 : nullptr;
        case WireFormatLite::WIRETYPE_FIXED32:
          return end - p >= 4 ? p + 4 : nullptr;
        case WireFormatLite::WIRETYPE_LENGTH_DELIMITED:
          p = Varint(p, end, w);
          if (!p) return nullptr;
          w = static_cast<std::uint32_t>(w);
          return w <= static_cast<std::uint64_t>(INT_MAX) && w <= static_cast<std::uint64_t>(end - p) ? p + w : nullptr;
        case WireFormatLite::WIRETYPE_START_GROUP:
          return depth < kMaxGroupDepth ? SkipGroup(tag >> 3, p, end, depth + 1) : nullptr;
        default:  // an end group where a value belongs, or wire types 6 and 7
          return nullptr;
      }
    }
    // Skips the fields of a group up to and including its end, which must carry the group's number.
    static const std::uint8_t* SkipGroup(std::uint32_t number, const std::uint8_t* p, const std::uint8_t* end,
                                         int depth) {
      for (;;) {
        std::uint64_t w = 0;
        p = Varint(p, end, w);
        const auto tag = static_cast<std::uint32_t>(w);
        if (!p || tag == 0) return nullptr;
        if ((tag & 7) == WireFormatLite::WIRETYPE_END_GROUP) return (tag >> 3) == number ? p : nullptr;
        p = SkipValue(tag, p, end, depth);
        if (!p) return nullptr;
      }
    }

    // ---- fields ----

    // The declared 32-bit field `number` of a message of type mi.
    static std::int32_t& Int32Field(int mi, ProtoMessage& msg, int number) {
      switch (mi) {
        case kFrame: {
          auto& m = static_cast<Frame&>(msg);
          switch (number) {
            case 1:
              return m.time;
            case 5:
              return m.server_from_slot;
            case 6:
              return m.server_to_slot;
            case 7:
              return m.server_curr_frame;
            default:
              return m.is_check_frame;
          }
        }
        case kSlot:
          return static_cast<Slot&>(msg).slot;
        case kCmdWithFrame:
          return static_cast<CmdWithFrame&>(msg).server_frame;
        default:
          return static_cast<one_cmd&>(msg).cmd_id;
      }
    }

    // Reads the fields of a message of type MI from [p, end).
    template <int MI>
    void ReadMessage(ProtoMessage& msg, const std::uint8_t* p, const std::uint8_t* const end) {
      const IFieldAccessor* acc = direct ? nullptr : impl.Access(MI);
      while (p < end) {
        const std::uint8_t* const start = p;
        std::uint32_t tag = *p;
        if (tag < 0x80) {
          ++p;
        } else {
          p = Tag(MI, p, end, tag);
        }
        const int number = static_cast<int>(tag >> 3);
        const Field* f = number == 0 ? nullptr : FindField(MI, number);
        const auto wireType = static_cast<int>(tag & 7);
        if (!f || wireType != ExpectedWireType(f->kind)) {
          p = Unrecognised(MI, msg, f, tag, start, p, end);
          continue;
        }
        switch (f->kind) {
          case Kind::Int32: {
            std::uint32_t v = 0;
            p = Value32(MI, number, p, end, v);
            if (direct)
              Int32Field(MI, msg, number) = static_cast<std::int32_t>(v);
            else
              acc->SetValue(&msg, ProtoValue(static_cast<std::int32_t>(v)), number);
            break;
          }
          case Kind::UInt32: {
            std::uint32_t v = 0;
            p = Value32(MI, number, p, end, v);
            if (direct)
              static_cast<one_cmd&>(msg).UID = v;  // the one unsigned field
            else
              acc->SetValue(&msg, ProtoValue(v), number);
            break;
          }
          case Kind::Bytes: {
            int len = 0;
            p = Length(MI, number, p, end, len);
            ReadBytes(MI, *f, msg, acc, p, len);
            p += len;
            break;
          }
          case Kind::Message:
          case Kind::Repeated: {
            int len = 0;
            p = Length(MI, number, p, end, len);
            // Each type has at most one message field: cmd_with_frame's cmd, and the lists above it.
            if constexpr (MI == kCmdWithFrame)
              ReadEmbedded<MI>(*f, msg, acc, p, len);
            else if constexpr (MI != kCmd)
              ReadElement<MI>(*f, msg, acc, p, len);
            p += len;
            break;
          }
        }
      }
    }

    static constexpr int ExpectedWireType(Kind kind) {
      return kind == Kind::Int32 || kind == Kind::UInt32 ? WireFormatLite::WIRETYPE_VARINT
                                                         : WireFormatLite::WIRETYPE_LENGTH_DELIMITED;
    }

    // A tag of more than one byte. A tag is a 32-bit varint: at most five bytes. Longer ones are refused
    // rather than cut to 32 bits, since a retained field would then be written back in a form that
    // standard readers refuse.
    const std::uint8_t* Tag(int mi, const std::uint8_t* p, const std::uint8_t* end, std::uint32_t& tag) const {
      std::uint64_t w = 0;
      const std::uint8_t* q = VarintSlow(p, end, w);
      tag = static_cast<std::uint32_t>(w);
      if (!q || tag == 0) Fail(mi, q ? q : p, "truncated or invalid tag");
      if (q - p > kMaxTagBytes) Fail(mi, q, "tag longer than five bytes");
      return q;
    }

    // A field that is not declared (retained), or a declared one with the wrong wire type (an error).
    const std::uint8_t* Unrecognised(int mi, ProtoMessage& msg, const Field* f, std::uint32_t tag,
                                     const std::uint8_t* start, const std::uint8_t* p, const std::uint8_t* end) {
      const int number = static_cast<int>(tag >> 3);
      const int wireType = static_cast<int>(tag & 7);
      if (tag == 0) Fail(mi, p, "truncated or invalid tag");
      if (number == 0) Fail(mi, p, "field number 0");
      if (f)
        Fail(mi, p,
             "field " + std::to_string(number) + " has wire type " + std::to_string(wireType) + " where " +
                 std::to_string(ExpectedWireType(f->kind)) + " is declared");
      if (wireType == WireFormatLite::WIRETYPE_END_GROUP) Fail(mi, p, "end of a group that was not started");
      if (wireType == WireFormatLite::WIRETYPE_LENGTH_DELIMITED) {
        // Retained bytes are written back as they came, so their length is held to the same rule.
        int len = 0;
        p = Length(mi, number, p, end, len) + len;
      } else {
        const std::uint8_t* q = SkipValue(tag, p, end, 0);
        if (!q) Fail(mi, p, "malformed unrecognised field " + std::to_string(number));
        p = q;
      }
      msg.AppendUnknownFields(start, static_cast<std::size_t>(p - start));
      return p;
    }

    void ReadBytes(int mi, const Field& f, ProtoMessage& msg, const IFieldAccessor* acc, const std::uint8_t* data,
                   int len) {
      auto joined = pending.empty() ? pending.end() : pending.find(FieldKey{&msg, f.number});
      if (joined != pending.end()) {
        AppendTo(mi, f, joined->second.bytes, data, len);
        return;
      }
      // The one bytes field is one_cmd's payload.
      auto& cmd = static_cast<one_cmd&>(msg);
      if (direct) {
        // A payload of this message still waiting in the input is always the last one met: the only
        // message met twice is a cmd merged into itself, and nothing else is read in between.
        if (!scratch.payloads.empty() && scratch.payloads.back().owner == &cmd) {
          if (len == 0) return;
          const Payload first = scratch.payloads.back();
          scratch.payloads.pop_back();
          PendingBytes& p = pending[FieldKey{&msg, f.number}];
          p.access = impl.Access(kCmd);
          p.bytes.assign(reinterpret_cast<const char*>(first.data), static_cast<std::size_t>(first.length));
          AppendTo(mi, f, p.bytes, data, len);
          return;
        }
        if (len > 0 && (cmd.cmd_data.isNull() || cmd.cmd_data.empty())) {
          scratch.payloads.push_back({&cmd, data, len});
          return;
        }
      }
      ByteArray* old = nullptr;
      if (direct) {
        old = &cmd.cmd_data;
      } else {
        ProtoValue existing = acc->GetValue(&msg, f.number);
        old = existing.HasValue() ? existing.Value<ByteArray*>() : nullptr;
      }
      if (old && old->isNull()) old = nullptr;
      if (len == 0) {
        if (old) return;
        if (direct)
          cmd.cmd_data = ByteArray(0);
        else
          acc->SetValue(&msg, ProtoValue(ByteArray(0)), f.number);
        return;
      }
      if (old && !old->empty()) {  // a later occurrence: appended to the bytes already read
        PendingBytes& p = pending[FieldKey{&msg, f.number}];
        p.access = direct ? impl.Access(kCmd) : acc;
        p.bytes.assign(reinterpret_cast<const char*>(old->data()), old->size());
        AppendTo(mi, f, p.bytes, data, len);
        return;
      }
      ByteArray bytes = impl.NewBuffer(len);
      std::memcpy(bytes.data(), data, static_cast<std::size_t>(len));
      if (direct)
        cmd.cmd_data = std::move(bytes);
      else
        acc->SetValue(&msg, ProtoValue(std::move(bytes)), f.number);
    }

    void AppendTo(int mi, const Field& f, std::string& bytes, const std::uint8_t* data, int len) {
      if (bytes.size() + static_cast<std::size_t>(len) > static_cast<std::size_t>(INT_MAX))
        Fail(mi, data, "field " + std::to_string(f.number) + " grows past 2 GiB");
      bytes.append(reinterpret_cast<const char*>(data), static_cast<std::size_t>(len));
    }

    // Gives every deferred payload its exact array, all taken from the array pool in one go.
    void FillPayloads() {
      if (scratch.payloads.empty()) return;
      std::vector<int>& lengths = scratch.sizes;
      std::vector<ByteArray>& arrays = scratch.arrays;
      lengths.clear();
      for (const Payload& p : scratch.payloads) lengths.push_back(p.length);
      arrays.clear();
      impl.NewBuffers(lengths, arrays);
      for (std::size_t i = 0; i < scratch.payloads.size(); ++i) {
        const Payload& p = scratch.payloads[i];
        std::memcpy(arrays[i].data(), p.data, static_cast<std::size_t>(p.length));
        p.owner->cmd_data = std::move(arrays[i]);
      }
      scratch.payloads.clear();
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

    template <int MI>
    void ReadEmbedded(const Field& f, ProtoMessage& msg, const IFieldAccessor* acc, const std::uint8_t* p, int len) {
      constexpr int N = kNested[MI];
      // The one embedded message field is cmd_with_frame's cmd.
      ProtoMessage* current = nullptr;
      if (direct) {
        current = static_cast<CmdWithFrame&>(msg).cmd.get();
      } else {
        ProtoValue existing = acc->GetValue(&msg, f.number);
        current = existing.HasValue() ? existing.Value<ProtoMessage*>() : nullptr;
      }
      if (current) {
        if (!SameType(typeid(*current), *kTypes[N].type))
          Fail(MI, p, "field " + std::to_string(f.number) + " holds another type");
        ReadMessage<N>(*current, p, p + len);  // merged into the message already read
        return;
      }
      Held child(impl.model, Take(N));
      ReadMessage<N>(*child, p, p + len);
      if (direct)
        static_cast<CmdWithFrame&>(msg).cmd.reset(static_cast<one_cmd*>(child.Release().release()));
      else
        acc->SetValue(&msg, ProtoValue(child.Release()), f.number);
    }

    template <int MI>
    void ReadElement(const Field& f, ProtoMessage& msg, const IFieldAccessor* acc, const std::uint8_t* p, int len) {
      constexpr int N = kNested[MI];
      Held child(impl.model, Take(N));
      ReadMessage<N>(*child, p, p + len);
      if (direct) {  // Take answered an object of the element type
        if constexpr (MI == kFrame)
          static_cast<Frame&>(msg).slot_list().Add(
              std::unique_ptr<Slot>(static_cast<Slot*>(child.Release().release())));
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

    // Reads a whole message of type mi from `size` bytes, then gives the payloads their arrays.
    void Read(int mi, ProtoMessage& msg, std::size_t size) {
      const std::uint8_t* const end = base + size;
      switch (mi) {
        case kFrame:
          ReadMessage<kFrame>(msg, base, end);
          break;
        case kSlot:
          ReadMessage<kSlot>(msg, base, end);
          break;
        case kCmdWithFrame:
          ReadMessage<kCmdWithFrame>(msg, base, end);
          break;
        default:
          ReadMessage<kCmd>(msg, base, end);
          break;
      }
      FillPayloads();
      JoinPending();
    }
  };

  ByteArray NewBuffer(int length) const {
    return model.bufferSource_ ? model.bufferSource_(length) : ByteArray(static_cast<std::size_t>(length));
  }
  // One array of exactly lengths[i] bytes per entry, appended to `out`.
  void NewBuffers(std::span<const int> lengths, std::vector<ByteArray>& out) const {
    if (model.bufferBatchSource_) {
      model.bufferBatchSource_(lengths, out);
      return;
    }
    for (const int length : lengths) out.push_back(NewBuffer(length));
  }
  void DropBuffer(ByteArray&& bytes) const {
    if (model.bufferSink_)
      model.bufferSink_(std::move(bytes));
    else
      bytes = ByteArray();
  }
};

std::unique_ptr<ProtoMessage> TypeModel::Read(const std::type_info& type, const std::uint8_t* data,
                                              std::size_t size) const {
  const int i = IndexOf(type);
  if (i < 0) throw ProtoDecodeError(std::string("Cannot decode ") + type.name() + ": not a message type");
  if (size > static_cast<std::size_t>(INT_MAX))
    throw ProtoDecodeError(std::string("Cannot decode ") + kTypes[i].name + ": longer than 2 GiB");
  Decoder impl{*this};
  Decoder::Reader reader(impl, data);
  Decoder::Held root(*this, NewObjectAt(i));
  reader.Read(i, *root, size);
  return root.Release();
}

}  // namespace battle

// Wire format of the battle frame messages, checked against protoc's generated classes both ways.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "battle.pb.h"
#include "battle_next.pb.h"
#include "framework/Battle/ProtoBufSerializer.h"
#include "framework/Battle/ProtoErrors.h"
#include "framework/Battle/TypeModel.h"
#include "framework/Battle/ntf_battle_frame_data.h"
#include "framework/Battle/one_cmd.h"

namespace {

using battle::ntf_battle_frame_data;
using battle::one_cmd;
using CmdWithFrame = ntf_battle_frame_data::cmd_with_frame;
using Slot = ntf_battle_frame_data::one_slot;
using CustomDataStruct::ByteArray;

using battle::ProtoBufSerializer;
using CustomDataStruct::StreamBuffer;

// Serialize starts at position 0 of a new stream, so Position() afterwards is the encoded length.
// The array itself is 64 KiB, which is why the string is cut to that length.
std::string Encode(const battle::ProtoMessage& m) {
  StreamBuffer buffer(1 << 16, true, false);
  ProtoBufSerializer::instance()->Serialize(buffer, m);
  return std::string(reinterpret_cast<const char*>(buffer.GetBuffer().data()), buffer.Position());
}

// The stream is one byte larger than the input, so its capacity is above zero even for an empty
// message. A successful decode must also leave the position exactly at the end of the input; a
// decoding error leaves the function before that check.
template <class T>
std::unique_ptr<T> Decode(const std::string& bytes) {
  StreamBuffer buffer(static_cast<int>(bytes.size()) + 1, false, true);
  buffer.CopyFrom(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), 0, 0,
                  static_cast<int>(bytes.size()));
  auto decoded = ProtoBufSerializer::instance()->Deserialize<T>(buffer, static_cast<int>(bytes.size()));
  EXPECT_EQ(buffer.Position(), static_cast<std::int64_t>(bytes.size()));
  return decoded;
}

// The loop variable is unsigned so that bytes from 0x80 up give an index from 0 to 15; with a
// signed char the shift would give a negative one. 0xac becomes "ac".
std::string Hex(const std::string& s) {
  static const char* d = "0123456789abcdef";
  std::string h;
  for (unsigned char c : s) {
    if (!h.empty()) h += ' ';
    h += d[c >> 4];
    h += d[c & 15];
  }
  return h;
}

// A payload: absent (null array), empty, or some bytes.
using Payload = std::optional<std::string>;

// A plain description of one command, from which both encoders' messages are built and against
// which both are checked. When hasCmd is false, the fields after it are ignored.
struct CmdShape {
  int server_frame;
  bool hasCmd;
  int cmd_id;
  unsigned uid;
  Payload data;
};
struct SlotShape {
  int slot;
  std::vector<CmdShape> cmds;
};
// Filled by position in SampleFrame, and the leading five are all int, so a new member has to be
// added in both places in the same order.
struct FrameShape {
  int time, from, to, curr, check;
  std::vector<SlotShape> slots;
};

// A frame that exercises every field kind: negative scalars (ten-byte varints), the largest UID, a
// command without payload, one with an empty payload, a frame entry without a command, an empty slot.
FrameShape SampleFrame() {
  // The 10-byte payload is built with an explicit length because it begins with a zero byte. The
  // 300-byte one needs a two-byte length. -2147483647 - 1 is the smallest int, written this way
  // because 2147483648 does not fit an int.
  return {-7,
          1,
          4,
          123456,
          1,
          {{1,
            {{100, true, -1, 0, std::nullopt},
             {101, true, 42, 4294967295u, std::string("")},
             {102, false, 0, 0, std::nullopt},
             {-3, true, 7, 99, std::string("\x00\x01payload\xff", 10)}}},
           {2, {}},
           {-2147483647 - 1, {{0, true, 2147483647, 1, std::string(300, 'x')}}}}};
}

// Builds with make_unique and not through ProtoFactory, so the tree does not depend on the pools
// having been registered.
std::unique_ptr<ntf_battle_frame_data> BuildOurs(const FrameShape& s) {
  auto f = std::make_unique<ntf_battle_frame_data>();
  f->time = s.time;
  f->server_from_slot = s.from;
  f->server_to_slot = s.to;
  f->server_curr_frame = s.curr;
  f->is_check_frame = s.check;
  for (const SlotShape& ss : s.slots) {
    auto slot = std::make_unique<Slot>();
    slot->slot = ss.slot;
    for (const CmdShape& cs : ss.cmds) {
      auto c = std::make_unique<CmdWithFrame>();
      c->server_frame = cs.server_frame;
      if (cs.hasCmd) {
        c->cmd = std::make_unique<one_cmd>();
        c->cmd->cmd_id = cs.cmd_id;
        c->cmd->UID = cs.uid;
        // Without data the array stays null, while an empty string gives an array of length 0. The
        // two are encoded differently: no field at all, or 1a 00.
        if (cs.data) c->cmd->cmd_data = ByteArray::CopyOf(*cs.data);
      }
      slot->cmd_list().Add(std::move(c));
    }
    f->slot_list().Add(std::move(slot));
  }
  return f;
}

// The same frame through the generated classes; `allScalars` sets every scalar explicitly, as our
// encoder writes them.
battle_wire::ntf_battle_frame_data BuildTheirs(const FrameShape& s, bool allScalars) {
  battle_wire::ntf_battle_frame_data f;
  auto set = [&](auto setter, int v) {
    // These classes track presence, so setting a scalar to 0 still writes it. Skipping the setter
    // is what makes a zero absent from the bytes.
    if (allScalars || v != 0) setter(v);
  };
  set([&](int v) { f.set_time(v); }, s.time);
  set([&](int v) { f.set_server_from_slot(v); }, s.from);
  set([&](int v) { f.set_server_to_slot(v); }, s.to);
  set([&](int v) { f.set_server_curr_frame(v); }, s.curr);
  set([&](int v) { f.set_is_check_frame(v); }, s.check);
  for (const SlotShape& ss : s.slots) {
    auto* slot = f.add_slot_list();
    set([&](int v) { slot->set_slot(v); }, ss.slot);
    for (const CmdShape& cs : ss.cmds) {
      auto* c = slot->add_cmd_list();
      set([&](int v) { c->set_server_frame(v); }, cs.server_frame);
      // Has to come before mutable_cmd(), which would create the command and mark it present.
      if (!cs.hasCmd) continue;
      auto* cmd = c->mutable_cmd();
      set([&](int v) { cmd->set_cmd_id(v); }, cs.cmd_id);
      // Not passed through the set helper, whose value is an int: 4294967295 would not fit.
      if (allScalars || cs.uid != 0) cmd->set_uid(cs.uid);
      // Depends on the shape alone and not on allScalars. Setting an empty string still marks the
      // field present, which keeps it distinct from no payload.
      if (cs.data) cmd->set_cmd_data(*cs.data);
    }
  }
  return f;
}

void ExpectOursMatch(const ntf_battle_frame_data& f, const FrameShape& s) {
  EXPECT_EQ(f.time, s.time);
  EXPECT_EQ(f.server_from_slot, s.from);
  EXPECT_EQ(f.server_to_slot, s.to);
  EXPECT_EQ(f.server_curr_frame, s.curr);
  EXPECT_EQ(f.is_check_frame, s.check);
  // The sizes are asserted before the loops index both sides. A failed assertion leaves this
  // helper and not the calling test.
  ASSERT_EQ(f.slot_list().size(), s.slots.size());
  for (std::size_t i = 0; i < s.slots.size(); ++i) {
    const Slot& slot = *f.slot_list()[i];
    EXPECT_EQ(slot.slot, s.slots[i].slot);
    ASSERT_EQ(slot.cmd_list().size(), s.slots[i].cmds.size());
    for (std::size_t j = 0; j < s.slots[i].cmds.size(); ++j) {
      SCOPED_TRACE("slot " + std::to_string(i) + " cmd " + std::to_string(j));
      const CmdShape& cs = s.slots[i].cmds[j];
      const CmdWithFrame& c = *slot.cmd_list()[j];
      EXPECT_EQ(c.server_frame, cs.server_frame);
      // Compares presence first and stops on a mismatch, since the lines below dereference cmd.
      ASSERT_EQ(c.cmd != nullptr, cs.hasCmd);
      if (!cs.hasCmd) continue;
      EXPECT_EQ(c.cmd->cmd_id, cs.cmd_id);
      EXPECT_EQ(c.cmd->UID, cs.uid);
      // Tests null, not emptiness, so a payload of length 0 that decoded to null, or the reverse,
      // is caught.
      ASSERT_EQ(!c.cmd->cmd_data.isNull(), cs.data.has_value());
      if (cs.data) {
        EXPECT_EQ(c.cmd->cmd_data.str(), *cs.data);
      }
    }
  }
}

void ExpectTheirsMatch(const battle_wire::ntf_battle_frame_data& f, const FrameShape& s) {
  // Checks presence apart from value: a scalar that was left out would still read as 0 through its
  // getter.
  EXPECT_TRUE(f.has_time() && f.has_server_from_slot() && f.has_server_to_slot() && f.has_server_curr_frame() &&
              f.has_is_check_frame());
  EXPECT_EQ(f.time(), s.time);
  EXPECT_EQ(f.server_from_slot(), s.from);
  EXPECT_EQ(f.server_to_slot(), s.to);
  EXPECT_EQ(f.server_curr_frame(), s.curr);
  EXPECT_EQ(f.is_check_frame(), s.check);
  ASSERT_EQ(f.slot_list_size(), static_cast<int>(s.slots.size()));
  for (int i = 0; i < f.slot_list_size(); ++i) {
    const auto& slot = f.slot_list(i);
    EXPECT_TRUE(slot.has_slot());
    EXPECT_EQ(slot.slot(), s.slots[i].slot);
    ASSERT_EQ(slot.cmd_list_size(), static_cast<int>(s.slots[i].cmds.size()));
    for (int j = 0; j < slot.cmd_list_size(); ++j) {
      SCOPED_TRACE("slot " + std::to_string(i) + " cmd " + std::to_string(j));
      const CmdShape& cs = s.slots[i].cmds[j];
      const auto& c = slot.cmd_list(j);
      EXPECT_EQ(c.server_frame(), cs.server_frame);
      ASSERT_EQ(c.has_cmd(), cs.hasCmd);
      if (!cs.hasCmd) continue;
      // The first sample command has UID 0, so this fails if zero scalars were dropped inside
      // nested messages.
      EXPECT_TRUE(c.cmd().has_cmd_id() && c.cmd().has_uid());
      EXPECT_EQ(c.cmd().cmd_id(), cs.cmd_id);
      EXPECT_EQ(c.cmd().uid(), cs.uid);
      // Absent and empty payloads must also stay apart in the generated classes' view of the
      // bytes.
      ASSERT_EQ(c.cmd().has_cmd_data(), cs.data.has_value());
      if (cs.data) {
        EXPECT_EQ(c.cmd().cmd_data(), *cs.data);
      }
    }
  }
}

TEST(BattleWire, OurBytesParseWithGeneratedClassesFieldByField) {
  const FrameShape shape = SampleFrame();
  const std::string ours = Encode(*BuildOurs(shape));
  battle_wire::ntf_battle_frame_data theirs;
  ASSERT_TRUE(theirs.ParseFromString(ours));
  ExpectTheirsMatch(theirs, shape);
  // Every scalar written, fields in ascending order: exactly what protoc's code writes for a message
  // with every scalar set.
  EXPECT_EQ(Hex(ours), Hex(BuildTheirs(shape, true).SerializeAsString()));
}

TEST(BattleWire, GeneratedBytesDecodeFieldByField) {
  const FrameShape shape = SampleFrame();
  // The first round leaves zeros out, so members such as the first command's UID must read 0
  // without ever being set. The second sends them explicitly, and both have to give the same
  // frame.
  for (bool allScalars : {false, true}) {
    SCOPED_TRACE(allScalars ? "every scalar present" : "zero scalars absent");
    auto ours = Decode<ntf_battle_frame_data>(BuildTheirs(shape, allScalars).SerializeAsString());
    ExpectOursMatch(*ours, shape);
  }
}

TEST(BattleWire, ExactBytesOfSmallMessages) {
  auto negative = std::make_unique<one_cmd>();
  negative->cmd_id = -1;
  auto empty = std::make_unique<one_cmd>();
  empty->cmd_id = 1;
  empty->UID = 300;
  // An array of length 0 that is not null, unlike the payload of the command above, which was
  // never set.
  empty->cmd_data = ByteArray(0);
  CmdWithFrame noCmd;
  noCmd.server_frame = 5;
  ntf_battle_frame_data zeros;
  // A tag byte is the field number times 8 plus the wire type. A cmd_id of -1 is sign-extended to
  // 64 bits and so takes ten bytes. 300 is ac 02: 44 + 2 * 128. An empty payload is 1a 00 and a
  // null one is missing, as is a null cmd. The list in a cleared frame writes nothing, but its
  // five zero scalars are written.
  struct Case {
    const char* name;
    const battle::ProtoMessage* message;
    const char* hex;
  } cases[] = {
      {"cmd_id -1, no payload", negative.get(), "08 ff ff ff ff ff ff ff ff ff 01 10 00"},
      {"empty payload", empty.get(), "08 01 10 ac 02 1a 00"},
      {"cmd_with_frame without cmd", &noCmd, "08 05"},
      {"cleared frame", &zeros, "08 00 28 00 30 00 38 00 40 00"},
  };
  for (const Case& c : cases) EXPECT_EQ(Hex(Encode(*c.message)), c.hex) << c.name;

  // A missing cmd must come back as null, not as a command with default values.
  auto decoded = Decode<CmdWithFrame>(Encode(noCmd));
  EXPECT_EQ(decoded->server_frame, 5);
  EXPECT_EQ(decoded->cmd, nullptr);
}

// Encoding reads fields through the registered accessor: one that answers other values than the
// message's own members is what gets written.
TEST(BattleWire, EncodingAsksARegisteredAccessorOfItsOwn) {
  // Answers 7 for field 1 and no value for the others, which the encoder takes as absent. UID
  // therefore vanishes from the bytes although the message holds 2.
  struct Masking final : battle::IFieldAccessor {
    void SetValue(battle::ProtoMessage*, battle::ProtoValue, int) const override {}
    battle::ProtoValue GetValue(battle::ProtoMessage*, int fieldNumber) const override {
      return fieldNumber == 1 ? battle::ProtoValue(std::int32_t{7}) : battle::ProtoValue();
    }
  } masking;
  // Makes sure the standard accessors are registered before one is read below to be restored
  // later.
  ProtoBufSerializer::instance();
  battle::TypeModel& model = battle::TypeModel::Default();
  const battle::IFieldAccessor* standard = model.RegisteredAccessor(typeid(one_cmd));
  one_cmd cmd;
  cmd.cmd_id = 1;
  cmd.UID = 2;
  model.SetAccessor(typeid(one_cmd), &masking);
  const std::string masked = Encode(cmd);
  // The default model is shared with the other tests and holds a pointer to a local object, so the
  // standard accessor goes back before anything is checked.
  model.SetAccessor(typeid(one_cmd), standard);
  EXPECT_EQ(Hex(masked), "08 07");
  // With the standard accessor back, the same message gives its real values: 1 for cmd_id and 2
  // for UID.
  EXPECT_EQ(Hex(Encode(cmd)), "08 01 10 02");
}

TEST(BattleWire, UnknownTagsTwoAndFourAreKeptAndWrittenBack) {
  // This variant of the message declares note and stamp under the two numbers that our frame does
  // not know, so it can both produce them and read them back.
  battle_wire::ntf_battle_frame_data_next next;
  next.set_time(9);
  next.set_note("from a newer server");
  next.set_stamp(0x0102030405060708ull);
  next.add_slot_list()->set_slot(3);
  next.set_server_from_slot(1);
  next.set_server_to_slot(2);
  next.set_server_curr_frame(77);
  next.set_is_check_frame(1);

  auto ours = Decode<ntf_battle_frame_data>(next.SerializeAsString());
  EXPECT_EQ(ours->time, 9);
  ASSERT_EQ(ours->slot_list().size(), 1u);
  EXPECT_EQ(ours->slot_list()[0]->slot, 3);
  EXPECT_EQ(ours->server_curr_frame, 77);
  EXPECT_EQ(ours->is_check_frame, 1);
  // Decoding did not fail on the two undeclared fields but put their bytes aside, between and
  // around the declared ones.
  EXPECT_FALSE(ours->unknownFields().empty());

  battle_wire::ntf_battle_frame_data_next back;
  // Compared by parsing and not byte by byte, since field order does not matter to a protobuf
  // reader.
  ASSERT_TRUE(back.ParseFromString(Encode(*ours)));
  EXPECT_EQ(back.note(), "from a newer server");
  EXPECT_EQ(back.stamp(), 0x0102030405060708ull);
  EXPECT_EQ(back.time(), 9);
  EXPECT_EQ(back.slot_list_size(), 1);
  EXPECT_EQ(back.server_from_slot(), 1);
  EXPECT_EQ(back.server_to_slot(), 2);
  EXPECT_EQ(back.server_curr_frame(), 77);
  EXPECT_EQ(back.is_check_frame(), 1);
}

TEST(BattleWire, RepeatedOccurrencesMergeAndAppend) {
  // Two serialised frames back to back are one frame with both sets of occurrences.
  battle_wire::ntf_battle_frame_data a, b;
  a.set_time(1);
  a.set_server_curr_frame(10);
  auto* slotA = a.add_slot_list();
  slotA->set_slot(1);
  auto* cwf = slotA->add_cmd_list();
  cwf->set_server_frame(5);
  b.set_time(2);
  b.add_slot_list()->set_slot(2);
  b.add_slot_list()->set_slot(3);
  // Joining the two encodings gives time twice, server_curr_frame once and three slot_list
  // entries.
  auto ours = Decode<ntf_battle_frame_data>(a.SerializeAsString() + b.SerializeAsString());
  EXPECT_EQ(ours->time, 2);  // the last scalar wins
  // The second part never mentions this field, so the value from the first must survive; a decoder
  // that cleared the frame in between would give 0.
  EXPECT_EQ(ours->server_curr_frame, 10);
  ASSERT_EQ(ours->slot_list().size(), 3u);  // list occurrences append in wire order
  EXPECT_EQ(ours->slot_list()[0]->slot, 1);
  EXPECT_EQ(ours->slot_list()[0]->cmd_list().size(), 1u);
  EXPECT_EQ(ours->slot_list()[1]->slot, 2);
  EXPECT_EQ(ours->slot_list()[2]->slot, 3);

  // A second cmd is merged into the first; a second cmd_data is appended to the first.
  battle_wire::ntf_battle_frame_data::cmd_with_frame c1, c2;
  c1.mutable_cmd()->set_cmd_id(5);
  c1.mutable_cmd()->set_cmd_data("ab");
  c2.mutable_cmd()->set_uid(7);
  c2.mutable_cmd()->set_cmd_data("cde");
  // The joined bytes hold cmd twice. Merging keeps cmd_id 5 from the first and adds UID 7 from the
  // second; replacing the command would lose the 5.
  auto merged = Decode<CmdWithFrame>(c1.SerializeAsString() + c2.SerializeAsString());
  ASSERT_NE(merged->cmd, nullptr);
  EXPECT_EQ(merged->cmd->cmd_id, 5);
  EXPECT_EQ(merged->cmd->UID, 7u);
  // Unlike protobuf's usual rule that the last bytes value wins, the pieces are joined in wire
  // order: "ab" and "cde".
  EXPECT_EQ(merged->cmd->cmd_data.str(), "abcde");
}

TEST(BattleWire, MalformedInputIsADecodingError) {
  // The byte strings carry explicit lengths because many contain zeros, at which a plain literal
  // would end. Tags read as number times 8 plus wire type: 0x0a is field 1 with type 2, 0x1d is
  // field 3 with type 5, 0x13 and 0x14 open and close a group numbered 2. In the negative length,
  // ff ff ff ff 0f is 0xffffffff, or -1 as a 32-bit int.
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"scalar field with wire type 2", std::string("\x0a\x01\x00", 3)},
      {"list field with wire type 0", std::string("\x18\x01", 2)},
      {"list field with wire type 5", std::string("\x1d\x00\x00\x00\x00", 5)},
      {"truncated varint", std::string("\x08\xff\xff", 3)},
      {"varint longer than ten bytes", std::string("\x08\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\x01", 12)},
      {"truncated tag", std::string("\x08\x01\x80", 3)},
      {"tag zero", std::string("\x00\x01", 2)},
      {"declared tag in six bytes", std::string("\x88\x80\x80\x80\x80\x00\x01", 7)},
      {"undeclared tag in seven bytes", std::string("\x90\x80\x80\x80\x80\x80\x00\x01", 8)},
      {"list element length in six bytes", std::string("\x1a\x82\x80\x80\x80\x80\x00\x08\x01", 9)},
      {"undeclared field length in six bytes", std::string("\x12\x81\x80\x80\x80\x80\x00X", 8)},
      {"unmatched end group", std::string("\x0c", 1)},
      {"wire type 6", std::string("\x16\x00", 2)},
      {"element longer than the message", std::string("\x1a\x05\x08\x01", 4)},
      {"nested message with a bad field", std::string("\x1a\x03\x0a\x01\x00", 5)},
      {"nested bytes longer than its message", std::string("\x1a\x06\x1a\x04\x12\x05\x1a\x09", 8)},
      {"unknown length-delimited field cut short", std::string("\x12\x04\x01", 3)},
      {"negative length", std::string("\x1a\xff\xff\xff\xff\x0f", 6)},
      {"groups nested 101 deep", std::string(101, '\x13') + std::string(101, '\x14')},
      {"group closed with another number", std::string("\x13\x1c", 2)},
      {"field number 0 inside a group", std::string("\x13\x05\x00\x00\x00\x00\x14", 7)},
      {"group never closed", std::string("\x13\x08\x01", 3)},
  };
  for (const Case& c : cases) {
    // Every case has to end in the same error type, whether the fault is in the root, in a nested
    // message or in a field that would merely be kept. The name tells which case failed.
    EXPECT_THROW(Decode<ntf_battle_frame_data>(c.bytes), battle::ProtoDecodeError) << c.name;
  }

  // Up to the nesting bound, groups are unrecognised fields like any other: kept and written back.
  const std::string groups = std::string(100, '\x13') + std::string(100, '\x14');
  auto kept = Decode<ntf_battle_frame_data>(groups);
  // The whole input is one undeclared field, so it must be kept unchanged, with the inner tags and
  // the closing ones.
  EXPECT_EQ(kept->unknownFields(), groups);
}

}  // namespace

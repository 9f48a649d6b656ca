// Message pools, the factory, the field accessors and the codec service's pooled decoding.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/Battle/CmdWithFrameDecorator.h"
#include "framework/Battle/NtfBattleFrameDataDecorator.h"
#include "framework/Battle/OneCmdDecorator.h"
#include "framework/Battle/OneCmdPool.h"
#include "framework/Battle/OneSlotDecorator.h"
#include "framework/Battle/OneSlotPool.h"
#include "framework/Battle/ProtoBufSerializer.h"
#include "framework/Battle/ProtoErrors.h"
#include "framework/Battle/ProtoFactory.h"
#include "framework/Battle/ProtoPoolBase.h"
#include "framework/Battle/ntf_battle_frame_data.h"
#include "framework/Battle/one_cmd.h"
#include "framework/Common/CustomDataStruct/StreamBufferPool.h"

namespace {

using battle::ntf_battle_frame_data;
using battle::one_cmd;
using battle::ProtoBufSerializer;
using battle::ProtoFactory;
using battle::ProtoMessage;
using battle::ProtoValue;
using CmdWithFrame = ntf_battle_frame_data::cmd_with_frame;
using Slot = ntf_battle_frame_data::one_slot;
using CustomDataStruct::ByteArray;
using CustomDataStruct::StreamBuffer;
using CustomDataStruct::StreamBufferPool;

// Answers -1 when no pool is registered for T, which keeps that case apart from a registered but
// empty pool, which answers 0. The static_cast is unchecked: it relies on the pool registered
// under typeid(T) deriving from ProtoPoolBase<T>.
template <class T>
int Idle() {
  auto pool = ProtoFactory::GetProtoPool(typeid(T));
  return pool ? static_cast<battle::ProtoPoolBase<T>&>(*pool).Count() : -1;
}

// A snapshot of the idle counts. The defaulted == compares all five at once, so one expectation
// covers the message pools and the payload arrays together.
struct Counts {
  int frames, slots, cmdsWithFrame, cmds, arrays;
  bool operator==(const Counts&) const = default;
};

// The values are matched to the members of Counts by position and all are int, so a changed order
// in either place would still compile and mix up the pools.
Counts Now() {
  return {Idle<ntf_battle_frame_data>(), Idle<Slot>(), Idle<CmdWithFrame>(), Idle<one_cmd>(),
          StreamBufferPool::bufferCount()};
}

// gtest finds this by argument-dependent lookup and prints named counts when two snapshots differ.
// It has to stay in the same namespace as Counts for that.
std::ostream& operator<<(std::ostream& os, const Counts& c) {
  return os << "{frames " << c.frames << ", slots " << c.slots << ", cmd_with_frame " << c.cmdsWithFrame << ", one_cmd "
            << c.cmds << ", arrays " << c.arrays << "}";
}

// Each test starts with a freshly initialised serializer and empty message pools.
class BattlePool : public ::testing::Test {
 protected:
  // Called for its effect: the pools have to be registered before a test body runs, because
  // ProtoFactory::Get answers null for a type without a pool.
  void SetUp() override { ProtoBufSerializer::instance(); }
  // Dispose is reached through the instance, so it comes before Release. FactoryRegistration has
  // already disposed the same instance by then, so a second Dispose has to be harmless.
  void TearDown() override {
    ProtoBufSerializer::instance()->Dispose();
    ProtoBufSerializer::Release();
  }

  // A frame of `slots` slots with `cmds` commands each; payload j of slot i is 8 + i * cmds + j bytes.
  static std::unique_ptr<ntf_battle_frame_data> MakeFrame(int slots, int cmds) {
    auto frame = ProtoFactory::Get<ntf_battle_frame_data>();
    frame->time = 99;
    frame->server_curr_frame = 1234;
    frame->is_check_frame = 1;
    for (int i = 0; i < slots; ++i) {
      auto slot = ProtoFactory::Get<Slot>();
      slot->slot = i + 1;
      for (int j = 0; j < cmds; ++j) {
        auto c = ProtoFactory::Get<CmdWithFrame>();
        c->server_frame = 1000 + j;
        c->cmd = ProtoFactory::Get<one_cmd>();
        // Gives 0, -1, -2 and so on, so every command after the first carries a negative varint of
        // ten bytes.
        c->cmd->cmd_id = -j;
        c->cmd->UID = 77;
        // With 2 slots of 3 commands the sizes are 8, 9, 10 and then 11, 12, 13. No two payloads
        // share a length, so a swapped one shows.
        c->cmd->cmd_data = StreamBufferPool::GetBuffer(8 + i * cmds + j);
        // Sets every byte to a value known from j, so tests can compare whole payloads: command 2
        // holds bytes of 3, whatever its slot.
        c->cmd->cmd_data.Fill(static_cast<std::uint8_t>(j + 1));
        slot->cmd_list().Add(std::move(c));
      }
      frame->slot_list().Add(std::move(slot));
    }
    return frame;
  }

  // The sending order: serialize into a buffer at position 0, recycle the tree, copy the bytes out.
  static std::string Send(std::unique_ptr<ntf_battle_frame_data> frame) {
    auto buffer = StreamBufferPool::GetStream(4096, true, false);
    // Serialize writes at the current position, while the copy below starts at offset 0. A
    // position left from earlier use would put foreign bytes at the front of the result.
    buffer->ResetStream();
    ProtoBufSerializer::instance()->Serialize(*buffer, *frame);
    // The tree goes back before the bytes are read, so the encoded result must not depend on the
    // messages or their payload arrays any more.
    ProtoFactory::Recycle(std::move(frame));
    ByteArray out = StreamBufferPool::GetBuffer(*buffer, 0, static_cast<int>(buffer->Position()));
    // Copies the bytes into a string of its own, which has to happen before the array goes back to
    // the pool and can be handed out again.
    std::string bytes(out.view());
    StreamBufferPool::RecycleBuffer(std::move(out));
    StreamBufferPool::RecycleStream(std::move(buffer));
    return bytes;
  }

  // The receiving order: copy into a buffer at position 0, deserialize `length` bytes.
  static std::unique_ptr<ntf_battle_frame_data> Receive(const std::string& bytes, int length) {
    auto buffer = StreamBufferPool::GetStream(4096, false, true);
    buffer->CopyFrom(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), 0, 0,
                     static_cast<int>(bytes.size()));
    // Decoding starts at the current position, so the stream is set back to the first byte after
    // the copy. The length is passed separately from the bytes, which lets a test claim more than
    // it supplied.
    buffer->ResetStream();
    // Hands the stream back on both ways out: after the decoded frame has been returned, and while
    // a decoding error unwinds. It refers to the local pointer and moves from it in the
    // destructor.
    struct Return {
      std::shared_ptr<StreamBuffer>& b;
      ~Return() { StreamBufferPool::RecycleStream(std::move(b)); }
    } giveBack{buffer};
    return ProtoBufSerializer::instance()->Deserialize<ntf_battle_frame_data>(*buffer, length);
  }
};

TEST_F(BattlePool, RecyclingAFrameReturnsTheWholeTreeCleared) {
  const std::string bytes = Send(MakeFrame(2, 3));
  // Drops the idle messages but leaves the pools registered, so the decode below cannot reuse the
  // objects that MakeFrame's tree gave back.
  ProtoFactory::Dispose();
  auto frame = Receive(bytes, static_cast<int>(bytes.size()));
  ASSERT_EQ(frame->slot_list().size(), 2u);
  // Slot index 1, command index 2: 8 + 1 * 3 + 2 = 13 bytes.
  EXPECT_EQ(frame->slot_list()[1]->cmd_list()[2]->cmd->cmd_data.size(), 13u);

  // Taken after the decode, while the frame is still held, so the difference is what Recycle alone
  // returns.
  const Counts before = Now();
  ProtoFactory::Recycle(std::move(frame));
  const Counts after = Now();
  // One frame, 2 slots, and 2 * 3 = 6 each of cmd_with_frame, one_cmd and payload arrays:
  // recycling the root has to reach every level below it.
  EXPECT_EQ(after, (Counts{before.frames + 1, before.slots + 2, before.cmdsWithFrame + 6, before.cmds + 6,
                           before.arrays + 6}));

  // Everything taken again is cleared, with its lists empty.
  auto f = ProtoFactory::Get<ntf_battle_frame_data>();
  EXPECT_EQ(f->time, 0);
  EXPECT_EQ(f->server_curr_frame, 0);
  EXPECT_EQ(f->is_check_frame, 0);
  EXPECT_TRUE(f->slot_list().empty());
  // Each object taken here is destroyed at the end of its pass instead of going back, so the next
  // pass gets a different one. The loops take as many objects as the tree returned.
  for (int i = 0; i < 2; ++i) {
    auto s = ProtoFactory::Get<Slot>();
    EXPECT_EQ(s->slot, 0);
    EXPECT_TRUE(s->cmd_list().empty());
  }
  for (int i = 0; i < 6; ++i) {
    auto c = ProtoFactory::Get<CmdWithFrame>();
    EXPECT_EQ(c->server_frame, 0);
    EXPECT_EQ(c->cmd, nullptr);
    auto cmd = ProtoFactory::Get<one_cmd>();
    EXPECT_EQ(cmd->cmd_id, 0);
    EXPECT_EQ(cmd->UID, 0u);
    // Null, not merely empty: a recycled command must have let go of its array, which now belongs
    // to the array pool.
    EXPECT_TRUE(cmd->cmd_data.isNull());
  }
}

TEST_F(BattlePool, AWarmDecodeTakesEverythingFromThePools) {
  const std::string bytes = Send(MakeFrame(2, 3));
  // One full decode and recycle fills the pools with everything a frame of this shape needs.
  ProtoFactory::Recycle(Receive(bytes, static_cast<int>(bytes.size())));
  const Counts warm = Now();
  auto frame = Receive(bytes, static_cast<int>(bytes.size()));
  // Each count falls by exactly what the tree uses. A decode that allocated an object itself, or
  // kept a spare one, would break the equality.
  EXPECT_EQ(Now(), (Counts{warm.frames - 1, warm.slots - 2, warm.cmdsWithFrame - 6, warm.cmds - 6, warm.arrays - 6}));
  // Slot 0, command 1: 8 + 0 * 3 + 1 = 9 bytes, each filled with 1 + 1 = 2. A reused array must
  // not show its earlier content or size.
  EXPECT_EQ(frame->slot_list()[0]->cmd_list()[1]->cmd->cmd_data.view(), std::string(9, '\x02'));
  ProtoFactory::Recycle(std::move(frame));
  EXPECT_EQ(Now(), warm);
}

TEST_F(BattlePool, IdleObjectsAreCappedAtAThousandPerPool) {
  battle::OneSlotPool pool;
  auto fresh = pool.Take();  // empty pool: a new object with its list
  EXPECT_TRUE(fresh->cmd_list().empty());
  // 999 slots, so that recycling the one taken first lands exactly on the limit of 1000 and the
  // next one is over it.
  for (int i = 0; i < 999; ++i) pool.Recycle(std::make_unique<Slot>());
  EXPECT_EQ(pool.Count(), 999);
  pool.Recycle(std::move(fresh));
  EXPECT_EQ(pool.Count(), 1000);
  auto extra = std::make_unique<Slot>();
  // Kept for comparing addresses and never dereferenced, since the full pool destroys the object
  // when it is recycled.
  Slot* dropped = extra.get();
  pool.Recycle(std::move(extra));
  EXPECT_EQ(pool.Count(), 1000);
  // The idle slots were all alive at the same time as the dropped one, so none can share its
  // address. Each taken slot is destroyed at the end of the statement, which drains the pool.
  for (int i = 0; i < 1000; ++i) ASSERT_NE(pool.Take().get(), dropped);
  EXPECT_EQ(pool.Count(), 0);

  // Objects of another type, and null, are not pooled.
  pool.Recycle(std::make_unique<CmdWithFrame>());
  pool.Recycle(nullptr);
  EXPECT_EQ(pool.Count(), 0);
}

TEST_F(BattlePool, PoolsHandOutTheOldestIdleObjectFirst) {
  battle::OneSlotPool pool;
  std::vector<Slot*> expected;
  // Notes the address before the move, so expected lists the slots in the order they entered the
  // pool.
  auto recycle = [&](int n) {
    for (int i = 0; i < n; ++i) {
      auto s = std::make_unique<Slot>();
      expected.push_back(s.get());
      pool.Recycle(std::move(s));
    }
  };
  // Holds on to every taken slot until the end. If they were freed, a later slot could get the
  // same address and hide a wrong order.
  std::vector<std::unique_ptr<Slot>> taken;
  recycle(40);  // past the initial ring capacity
  // Leaves 20 idle slots and moves the front of the queue forward; the next 30 bring the count to
  // 50.
  for (int i = 0; i < 20; ++i) taken.push_back(pool.Take());
  recycle(30);  // wraps around the ring
  // The count is read once and bounds the loop, because Take on an empty pool makes a new object
  // instead of failing. 20 + 50 gives the 70 slots expected.
  for (auto n = pool.Count(); n > 0; --n) taken.push_back(pool.Take());
  EXPECT_EQ(pool.Count(), 0);
  ASSERT_EQ(taken.size(), expected.size());
  for (std::size_t i = 0; i < taken.size(); ++i) EXPECT_EQ(taken[i].get(), expected[i]) << i;
}

TEST_F(BattlePool, FactoryRegistration) {
  // Init wired an accessor and a pool for each of the four message types.
  battle::TypeModel* model = ProtoBufSerializer::instance()->model;
  // The serializer works on the shared default model, so accessors set there are the ones it uses.
  ASSERT_EQ(model, &battle::TypeModel::Default());
  for (const std::type_info* t :
       {&typeid(ntf_battle_frame_data), &typeid(Slot), &typeid(CmdWithFrame), &typeid(one_cmd)}) {
    EXPECT_NE(model->RegisteredAccessor(*t), nullptr) << t->name();
    EXPECT_NE(ProtoFactory::GetProtoPool(*t), nullptr) << t->name();
  }
  // Encoded now because MakeFrame needs registered pools; the bytes are decoded again at the end,
  // when there are none.
  const std::string bytes = Send(MakeFrame(1, 2));

  // The first pool registered for a type stays.
  auto first = ProtoFactory::GetProtoPool(typeid(one_cmd));
  auto marker = std::make_unique<one_cmd>();
  one_cmd* expected = marker.get();
  // Empties the pools without unregistering them, so the marker recycled next is the sole idle
  // one_cmd.
  ProtoFactory::Dispose();
  first->Recycle(std::move(marker));
  ProtoFactory::AddProtoPool(typeid(one_cmd), std::make_shared<battle::OneCmdPool>());
  EXPECT_EQ(ProtoFactory::GetProtoPool(typeid(one_cmd)), first);
  // Getting the marker back proves that Get still asks the first pool; the ignored second pool
  // would have made a new object.
  EXPECT_EQ(ProtoFactory::Get<one_cmd>().get(), expected);  // released by the unique_ptr: not pooled again

  // Without a pool: Get answers null, Recycle pools nothing, DeepCopy answers the object itself.
  ProtoFactory::RemoveProtoPool(typeid(one_cmd));
  EXPECT_EQ(ProtoFactory::Get<one_cmd>(), nullptr);
  auto loose = std::make_unique<one_cmd>();
  // The answer is the very object passed in, so the caller gains no second object to own and must
  // not delete the result separately.
  EXPECT_EQ(ProtoFactory::DeepCopy(loose.get()), loose.get());
  ProtoFactory::Recycle(std::move(loose));
  EXPECT_EQ(ProtoFactory::DeepCopy(nullptr), nullptr);

  // After Dispose the factory has no pools and the codec builds objects itself.
  ProtoBufSerializer::instance()->Dispose();
  EXPECT_EQ(ProtoBufSerializer::instance()->model, nullptr);
  EXPECT_EQ(battle::TypeModel::Default().RegisteredAccessor(typeid(one_cmd)), nullptr);
  EXPECT_EQ(ProtoFactory::Get<ntf_battle_frame_data>(), nullptr);
  // Receive still works without pools or a current model, and builds the complete tree: the
  // payload checked below has 8 + 0 + 1 = 9 bytes.
  auto frame = Receive(bytes, static_cast<int>(bytes.size()));
  ASSERT_EQ(frame->slot_list().size(), 1u);
  EXPECT_EQ(frame->slot_list()[0]->cmd_list()[1]->cmd->cmd_data.size(), 9u);
}

TEST_F(BattlePool, DeepCopyRules) {
  auto cmd = ProtoFactory::Get<one_cmd>();
  cmd->cmd_id = -5;
  cmd->UID = 12;
  cmd->cmd_data = ByteArray::CopyOf(std::string_view("payload"));
  // With a pool registered, DeepCopy answers a new object through a raw pointer, and the caller
  // has to take ownership of it.
  std::unique_ptr<ProtoMessage> copy(ProtoFactory::DeepCopy(cmd.get()));
  auto* c = battle::MessageAs<one_cmd>(copy.get());
  ASSERT_NE(c, nullptr);
  EXPECT_NE(c, cmd.get());
  EXPECT_EQ(c->cmd_id, -5);
  EXPECT_EQ(c->UID, 12u);
  // Equal content here and different addresses on the next line: the payload is duplicated, so
  // recycling or changing one command leaves the other intact.
  EXPECT_EQ(c->cmd_data, cmd->cmd_data);
  EXPECT_NE(c->cmd_data.data(), cmd->cmd_data.data());

  CmdWithFrame cwf;
  ntf_battle_frame_data frame;
  Slot slot;
  // These three types have pools but refuse to be copied. Since the call throws, no ownership of
  // the local objects is in question.
  for (ProtoMessage* m : std::initializer_list<ProtoMessage*>{&cwf, &frame, &slot})
    EXPECT_THROW(ProtoFactory::DeepCopy(m), battle::NotImplementedError) << typeid(*m).name();

  battle::OneCmdPool pool;
  // A null source and a message of another type are reported the same way, as a null argument
  // named data.
  for (const ProtoMessage* wrong : std::initializer_list<const ProtoMessage*>{nullptr, &cwf}) {
    try {
      pool.DeepCopy(wrong);
      ADD_FAILURE() << "no error";
    } catch (const battle::ArgumentNullError& e) {
      EXPECT_EQ(e.paramName(), "data");
    }
  }
}

TEST_F(BattlePool, AccessorsReadAndWriteByFieldNumber) {
  battle::OneCmdDecorator cmdAccess;
  battle::CmdWithFrameDecorator cwfAccess;
  battle::NtfBattleFrameDataDecorator frameAccess;
  battle::OneSlotDecorator slotAccess;
  one_cmd cmd;
  cmdAccess.SetValue(&cmd, ProtoValue(std::int32_t{-3}), 1);
  cmdAccess.SetValue(&cmd, ProtoValue(std::uint32_t{4}), 2);
  cmdAccess.SetValue(&cmd, ProtoValue(ByteArray::CopyOf(std::string_view("ab"))), 3);
  EXPECT_EQ(cmd.cmd_id, -3);
  EXPECT_EQ(cmd.UID, 4u);
  // The value for a bytes field is a pointer to the message's own array, not a copy, so it is
  // valid no longer than the message.
  EXPECT_EQ(cmdAccess.GetValue(&cmd, 3).Value<ByteArray*>(), &cmd.cmd_data);
  // An empty value clears the payload to null, and reading a null payload gives no value again.
  // The encoder leaves out fields without a value.
  cmdAccess.SetValue(&cmd, ProtoValue(), 3);
  EXPECT_TRUE(cmd.cmd_data.isNull());
  EXPECT_FALSE(cmdAccess.GetValue(&cmd, 3).HasValue());

  // Lists: get answers the message's own list, set appends one element.
  ntf_battle_frame_data frame;
  // The list is exposed through its interface pointer, so whoever reads the value works on the
  // live list.
  EXPECT_EQ(frameAccess.GetValue(&frame, 3).Value<battle::IProtoList*>(), &frame.slot_list());
  frameAccess.SetValue(&frame, ProtoValue(std::make_unique<Slot>()), 3);
  frameAccess.SetValue(&frame, ProtoValue(std::make_unique<Slot>()), 3);
  EXPECT_EQ(frame.slot_list().size(), 2u);
  frameAccess.SetValue(&frame, ProtoValue(std::int32_t{1}), 8);
  EXPECT_EQ(frame.is_check_frame, 1);

  // Another target type or an undeclared number: nothing.
  EXPECT_FALSE(cmdAccess.GetValue(&frame, 1).HasValue());
  EXPECT_FALSE(frameAccess.GetValue(&frame, 2).HasValue());
  EXPECT_FALSE(slotAccess.GetValue(nullptr, 1).HasValue());
  cmdAccess.SetValue(&frame, ProtoValue(std::int32_t{5}), 1);
  frameAccess.SetValue(&frame, ProtoValue(std::int32_t{5}), 4);
  // Field 1 of the frame is time, so this would show a write that slipped through although the
  // accessor belongs to one_cmd.
  EXPECT_EQ(frame.time, 0);

  // Values of the wrong kind or message type are cast errors.
  try {
    cmdAccess.SetValue(&cmd, ProtoValue(std::uint32_t{1}), 1);
    ADD_FAILURE() << "no error";
  } catch (const battle::InvalidCastError& e) {
    // The first type is the one the value holds, the second the one the field asked for. The text
    // is compared literally, spelling included.
    EXPECT_STREQ(e.what(), "ExceptedType = <uint>, TryGetType = <int>");
  }
  CmdWithFrame cwf;
  EXPECT_THROW(cwfAccess.SetValue(&cwf, ProtoValue(std::make_unique<Slot>()), 2), std::bad_cast);
  EXPECT_THROW(slotAccess.SetValue(frame.slot_list()[0], ProtoValue(std::make_unique<one_cmd>()), 3), std::bad_cast);
  EXPECT_THROW(cmdAccess.SetValue(&cmd, ProtoValue(std::int32_t{1}), 3), std::bad_cast);
  // The rejected slot left the field untouched.
  EXPECT_EQ(cwf.cmd, nullptr);
}

TEST_F(BattlePool, BadInputReturnsEverythingItTook) {
  const std::string bytes = Send(MakeFrame(2, 3));
  // Warms the pools first, so that later decodes can be measured against a steady count.
  ProtoFactory::Recycle(Receive(bytes, static_cast<int>(bytes.size())));
  const Counts warm = Now();

  // Every cut of a valid frame: some cuts fall between fields and decode to a smaller frame, all others
  // are decoding errors; either way the pools end up as they started.
  int errors = 0;
  for (int cut = 0; cut < static_cast<int>(bytes.size()); ++cut) {
    try {
      // The frame starts with 08 63 (time 99). Cut 0 is a valid empty frame, cut 1 ends after a
      // tag and fails, cut 2 is a valid frame holding just time.
      ProtoFactory::Recycle(Receive(bytes.substr(0, cut), cut));
    } catch (const battle::ProtoDecodeError&) {
      ++errors;
    }
    ASSERT_EQ(Now(), warm) << "cut at " << cut;
  }
  EXPECT_GT(errors, 0);

  // A wire-type mismatch deep inside the last command, and a length beyond the bytes at hand.
  std::string mismatch = bytes;
  // Tag 0x1a is field 3 with wire type 2, 0x0d is length 13, and 13 bytes of 3 follow: the payload
  // of the last command in the second slot.
  const std::size_t lastPayload = mismatch.rfind(std::string("\x1a\x0d") + std::string(13, '\x03'));
  ASSERT_NE(lastPayload, std::string::npos);
  mismatch[lastPayload] = '\x19';  // cmd_data's tag with wire type 1
  // By the time the bad tag is met, the messages before it have already been taken from the pools,
  // so this checks the clean-up of a deep, partly built tree.
  EXPECT_THROW(Receive(mismatch, static_cast<int>(mismatch.size())), battle::ProtoDecodeError);
  EXPECT_EQ(Now(), warm);
  EXPECT_THROW(Receive(bytes, 5000), battle::ProtoDecodeError);
  EXPECT_EQ(Now(), warm);
}

TEST_F(BattlePool, APayloadInManyPiecesIsJoinedOnce) {
  // One command whose payload comes in 1000 one-byte occurrences, half of them inside a second
  // occurrence of cmd (merged into the first).
  std::string cmd, expected;
  for (int i = 0; i < 500; ++i) {
    // Each piece is a complete field: tag 3 with wire type 2, length 1, one letter. 500 of them
    // make 1500 bytes.
    cmd += std::string("\x1a\x01", 2) + static_cast<char>('a' + i % 26);
    expected += static_cast<char>('a' + i % 26);
  }
  std::string frame;
  for (int part = 0; part < 2; ++part) {
    // Writes the length as a two-byte varint, low seven bits first: 1500 gives 0xdc 0x0b. This
    // form fits lengths from 128 to 16383.
    frame += std::string("\x12", 1) + static_cast<char>(0x80 | (cmd.size() & 0x7f)) +
             static_cast<char>(cmd.size() >> 7) + cmd;
  }
  const int arraysBefore = StreamBufferPool::bufferCount();
  StreamBuffer buffer(static_cast<int>(frame.size()), false, true);
  buffer.CopyFrom(std::span(reinterpret_cast<const std::uint8_t*>(frame.data()), frame.size()), 0, 0,
                  static_cast<int>(frame.size()));
  auto decoded = ProtoBufSerializer::instance()->Deserialize<CmdWithFrame>(buffer, static_cast<int>(frame.size()));
  ASSERT_NE(decoded->cmd, nullptr);
  // The two occurrences of cmd hold the same 500 letters, so the joined payload is that text
  // twice, 1000 bytes in wire order.
  EXPECT_EQ(decoded->cmd->cmd_data.view(), expected + expected);
  // Only the first piece's array went back to the pool; no array of a passing size did.
  EXPECT_LE(StreamBufferPool::bufferCount(), arraysBefore + 1);
  ProtoFactory::Recycle(std::move(decoded));
}

TEST_F(BattlePool, SerializeWritesAtThePositionAndFailsWholeWhenFull) {
  auto cmd = ProtoFactory::Get<one_cmd>();
  cmd->cmd_id = 1;
  cmd->UID = 2;
  StreamBuffer buffer(10, true, false);
  buffer.SetPosition(3);
  ProtoBufSerializer::instance()->Serialize(buffer, *cmd);
  // The message takes four bytes, 08 01 10 02, so writing from 3 ends at 7.
  EXPECT_EQ(buffer.Position(), 7);
  // The length is given because the text contains zero bytes. The zeros on both sides show that
  // nothing outside positions 3 to 6 was written.
  EXPECT_EQ(std::string(buffer.GetBuffer().view()), std::string("\0\0\0\x08\x01\x10\x02\0\0\0", 10));
  // Three bytes are left and four are needed. The first field alone would fit, so the checks below
  // would notice a partial write.
  EXPECT_THROW(ProtoBufSerializer::instance()->Serialize(buffer, *cmd), CustomDataStruct::StreamCapacityError);
  EXPECT_EQ(buffer.Position(), 7);
  EXPECT_EQ(buffer.GetBuffer()[7], 0);
  ProtoFactory::Recycle(std::move(cmd));
}

TEST_F(BattlePool, RecycledMessagesForgetTheirUnrecognisedFields) {
  // Tag 2 (a string) and tag 4 (a fixed64) are not declared by the frame.
  const std::string bytes = std::string("\x08\x05\x12\x02hi\x21", 7) + std::string(8, '\x01');
  auto frame = Receive(bytes, static_cast<int>(bytes.size()));
  // Everything after 08 05 is kept byte for byte, tags included and in wire order.
  EXPECT_EQ(frame->unknownFields(), bytes.substr(2));
  ProtoFactory::Recycle(std::move(frame));
  auto reused = ProtoFactory::Get<ntf_battle_frame_data>();
  EXPECT_TRUE(reused->unknownFields().empty());
  // Each of the five scalars is written as its tag and a zero. Leftover unrecognised fields would
  // appear as extra bytes.
  EXPECT_EQ(Send(std::move(reused)), std::string("\x08\0\x28\0\x30\0\x38\0\x40\0", 10));
}

}  // namespace

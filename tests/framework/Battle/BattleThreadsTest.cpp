// The message pools and the codec used from several threads at once (also run under ThreadSanitizer).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "framework/Battle/OneSlotPool.h"
#include "framework/Battle/ProtoBufSerializer.h"
#include "framework/Battle/ProtoFactory.h"
#include "framework/Battle/ProtoPoolBase.h"
#include "framework/Battle/ntf_battle_frame_data.h"
#include "framework/Battle/one_cmd.h"
#include "framework/Common/CustomDataStruct/ByteArray.h"
#include "framework/Common/CustomDataStruct/MemoryStream.h"
#include "framework/Common/CustomDataStruct/StreamBufferPool.h"

namespace {

using battle::ntf_battle_frame_data;
using battle::one_cmd;
using battle::ProtoBufSerializer;
using battle::ProtoFactory;
using CustomDataStruct::ByteArray;
using CustomDataStruct::MemoryStream;

template <class T>
int Idle() {
  return static_cast<battle::ProtoPoolBase<T>&>(*ProtoFactory::GetProtoPool(typeid(T))).Count();
}

// Each thread builds frames from the pools, encodes them, recycles them, decodes the bytes back and
// recycles again; every thread's frames carry its own id so that a tree shared by mistake shows.
TEST(BattleThreads, ConcurrentBuildEncodeDecodeRecycle) {
  ProtoBufSerializer* serializer = ProtoBufSerializer::instance();  // pools up before the threads start
  constexpr int kThreads = 4, kRounds = 200;
  std::vector<std::thread> threads;
  std::vector<int> failures(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      ByteArray storage(4096);
      for (int round = 0; round < kRounds; ++round) {
        auto frame = ProtoFactory::Get<ntf_battle_frame_data>();
        frame->time = t;
        for (int s = 0; s < 3; ++s) {
          auto slot = ProtoFactory::Get<ntf_battle_frame_data::one_slot>();
          slot->slot = t;
          auto c = ProtoFactory::Get<ntf_battle_frame_data::cmd_with_frame>();
          c->cmd = ProtoFactory::Get<one_cmd>();
          c->cmd->UID = static_cast<unsigned>(t);
          c->cmd->cmd_data = CustomDataStruct::StreamBufferPool::GetBuffer(16 + t);
          slot->cmd_list().Add(std::move(c));
          frame->slot_list().Add(std::move(slot));
        }
        MemoryStream out(storage);
        serializer->Serialize(out, *frame);
        ProtoFactory::Recycle(std::move(frame));

        MemoryStream in(storage);
        auto back = serializer->Deserialize<ntf_battle_frame_data>(in, static_cast<int>(out.Position()));
        bool ok = back->time == t && back->slot_list().size() == 3;
        for (const auto& slot : back->slot_list())
          ok = ok && slot->slot == t && slot->cmd_list()[0]->cmd->UID == static_cast<unsigned>(t) &&
               slot->cmd_list()[0]->cmd->cmd_data.size() == static_cast<std::size_t>(16 + t);
        if (!ok) ++failures[t];
        ProtoFactory::Recycle(std::move(back));
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
  // Every object went back: no more idle objects than the threads ever held at once. A decode takes
  // the messages below the root in doubling batches; when the pool runs short while other threads hold
  // theirs, a thread can hold up to twice the three commands it uses.
  EXPECT_GE(Idle<ntf_battle_frame_data>(), 1);
  EXPECT_LE(Idle<ntf_battle_frame_data>(), kThreads);
  EXPECT_LE(Idle<one_cmd>(), 2 * 3 * kThreads);
}

// Dropping the idle objects while another thread returns enough of them to grow the queue.
TEST(BattleThreads, DisposeWhileAnotherThreadRecycles) {
  for (int round = 0; round < 50; ++round) {
    battle::OneSlotPool pool;
    std::atomic<bool> done{false};
    std::thread returner([&] {
      for (int i = 0; i < 100; ++i) pool.Recycle(std::make_unique<ntf_battle_frame_data::one_slot>());
      done = true;
    });
    while (!done) pool.Dispose();
    returner.join();
    pool.Dispose();
    ASSERT_EQ(pool.Count(), 0);
    for (int i = 0; i < 40; ++i) pool.Recycle(std::make_unique<ntf_battle_frame_data::one_slot>());
    ASSERT_EQ(pool.Count(), 40);
  }
}

}  // namespace

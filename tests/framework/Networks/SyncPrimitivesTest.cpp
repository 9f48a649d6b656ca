// The semaphore and the message queue the socket client's threads meet through.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "framework/Common/CustomDataStruct/StreamBufferPool.h"
#include "framework/Networks/HjSemaphore.h"
#include "framework/Networks/MessageQueue.h"

namespace {

using CustomDataStruct::ByteArray;
using CustomDataStruct::StreamBufferPool;

TEST(HjSemaphore, UnitsProducedBeforeOrWhileWaitingAreTaken) {
  Networks::HjSemaphore semaphore;
  semaphore.ProduceResrouce(3);
  semaphore.WaitResource(2);
  semaphore.WaitResource();

  // A waiter that needs two units passes once two single units have been produced.
  std::thread waiter([&] { semaphore.WaitResource(2); });
  semaphore.ProduceResrouce();
  semaphore.ProduceResrouce();
  waiter.join();
  EXPECT_EQ(semaphore.AvailableResource(), 0);

  // Many producers and one consumer: every unit is seen exactly once (the consumer takes them all,
  // none is left over).
  constexpr int kUnits = 2000;
  std::thread consumer([&] {
    for (int i = 0; i < kUnits; ++i) semaphore.WaitResource();
  });
  std::thread producers[4];
  for (auto& p : producers) {
    p = std::thread([&] {
      for (int i = 0; i < kUnits / 4; ++i) semaphore.ProduceResrouce();
    });
  }
  for (auto& p : producers) p.join();
  consumer.join();
  EXPECT_EQ(semaphore.AvailableResource(), 0);
  semaphore.ProduceResrouce(2);
  EXPECT_EQ(semaphore.AvailableResource(), 2);
}

ByteArray Pooled(int length, std::uint8_t fill) {
  ByteArray a = StreamBufferPool::GetBuffer(length);
  a.Fill(fill);
  return a;
}

TEST(MessageQueue, MovesInOrderAndEveryDisposalReturnsWhatItHolds) {
  Networks::MessageQueue queue(10);
  EXPECT_TRUE(queue.Empty());
  for (std::uint8_t i = 1; i <= 3; ++i) queue.Add(Pooled(77, i));
  EXPECT_FALSE(queue.Empty());
  std::vector<ByteArray> out;
  out.push_back(Pooled(77, 0));
  queue.MoveTo(out);
  ASSERT_EQ(out.size(), 4u);
  for (std::uint8_t i = 1; i <= 3; ++i) EXPECT_EQ(out[i][0], i);
  EXPECT_TRUE(queue.Empty());
  for (ByteArray& a : out) StreamBufferPool::RecycleBuffer(std::move(a));

  // Disposal hands the queued arrays back to the pool (zeroed there), and the queue stays usable:
  // a second disposal does the same with what was queued since.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ByteArray a = Pooled(79, 5);
    const std::uint8_t* storage = a.data();
    queue.Add(std::move(a));
    queue.Dispose();
    EXPECT_TRUE(queue.Empty());
    ByteArray again = StreamBufferPool::GetBuffer(79);
    EXPECT_EQ(again.data(), storage);
    EXPECT_EQ(again[0], 0);
    StreamBufferPool::RecycleBuffer(std::move(again));
  }
}

// The receive side's recycling: arrays the consumer is done with are kept, up to the byte limit, for
// the producer's next packets; the rest go to the pool; disposal frees the kept ones.
TEST(MessageQueue, KeepsRecycledArraysUpToItsLimitForTheProducer) {
  Networks::MessageQueue queue(10);
  queue.set_maxSpareBytes(2 * 1237 + 10);
  std::vector<ByteArray> used;
  std::vector<const std::uint8_t*> storage;
  for (std::uint8_t i = 1; i <= 3; ++i) {
    used.push_back(Pooled(1237, i));
    storage.push_back(used.back().data());
  }
  used.push_back(Pooled(1238, 4));
  storage.push_back(used.back().data());
  queue.Recycle(used);
  EXPECT_TRUE(used.empty());

  // The two kept arrays come back first (as they were: the producer overwrites them); the third
  // 1237-byte array and the 1238-byte one found no room and were freed, so these two come from the
  // pool, zeroed, and the pool did not fill up with them.
  const int sizes[] = {1237, 1237, 1237, 1238};
  std::vector<ByteArray> out;
  const int idleBefore = StreamBufferPool::bufferCount();
  queue.TakeSpares(sizes, out);
  EXPECT_EQ(StreamBufferPool::bufferCount(), idleBefore);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ((std::set<const std::uint8_t*>{out[0].data(), out[1].data()}),
            (std::set<const std::uint8_t*>{storage[0], storage[1]}));
  EXPECT_NE(out[0][0], 0);
  EXPECT_EQ(out[2][0], 0);
  EXPECT_EQ(out[3][0], 0);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(out[static_cast<std::size_t>(i)].Length(), sizes[i]);

  // Disposal frees the kept arrays: they do not take up the pool's room.
  queue.Recycle(out);
  const int idle = StreamBufferPool::bufferCount();
  queue.Dispose();
  EXPECT_EQ(StreamBufferPool::bufferCount(), idle);
  std::vector<ByteArray> none;
  const int one[] = {1237};
  queue.TakeSpares(one, none);
  ASSERT_EQ(none.size(), 1u);
  EXPECT_EQ(none[0][0], 0) << "nothing kept after disposal: from the pool";
  StreamBufferPool::RecycleBuffers(none);
}

}  // namespace

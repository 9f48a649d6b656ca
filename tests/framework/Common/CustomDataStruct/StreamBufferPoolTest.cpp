/*
 * Checks the process-wide pools of byte arrays and stream buffers, which are kept by exact size.
 * Callers take with GetBuffer or GetStream and give back with the Recycle functions, after which
 * contents are cleared and the same memory may serve the next request of that size. Tests compare
 * data addresses to tell a reused array from a new one. Because idle arrays count toward one
 * common limit, tests that fill the pool also empty it again.
 */
#include <gtest/gtest.h>

#include <span>
#include <stdexcept>
#include <thread>
#include <vector>

#include "framework/Common/CustomDataStruct/StreamBufferPool.h"

using namespace CustomDataStruct;

// Every test uses sizes of its own: the pools are process-wide.

TEST(StreamBufferPool, ArraysComeBackZeroedAndOnlyForTheirExactSize) {
  ByteArray a = StreamBufferPool::GetBuffer(16);
  ASSERT_EQ(a.size(), 16u);
  // Non-zero contents make a missing reset visible when the array is handed out again.
  a.Fill(0xAB);
  const std::uint8_t* where = a.data();
  StreamBufferPool::RecycleBuffer(std::move(a));
  ByteArray other = StreamBufferPool::GetBuffer(17);
  // The 16-byte array is idle, not freed, so an equal address could only mean that it was given
  // out for the wrong size.
  EXPECT_NE(other.data(), where);
  ByteArray again = StreamBufferPool::GetBuffer(16);
  EXPECT_EQ(again.data(), where);
  EXPECT_EQ(again, ByteArray(16));
}

TEST(StreamBufferPool, NullAndEmptyInputsLeaveThePoolAlone) {
  const int before = StreamBufferPool::bufferCount();
  StreamBufferPool::RecycleBuffer(ByteArray());
  StreamBufferPool::RecycleBuffer(ByteArray(0));
  StreamBufferPool::RecycleStream(nullptr);
  // The stream has been disposed before its return, so it must be ignored like a null one.
  auto disposed = std::make_shared<StreamBuffer>(3, true, true);
  disposed->Dispose();
  StreamBufferPool::RecycleStream(disposed);
  // A copy keeps the difference between null and empty: null stays null, and zero length gives an
  // array that exists but has no bytes.
  EXPECT_TRUE(StreamBufferPool::DeepCopy(ByteArray()).isNull());
  ByteArray empty = StreamBufferPool::DeepCopy(ByteArray(0));
  EXPECT_FALSE(empty.isNull());
  EXPECT_TRUE(empty.empty());
  EXPECT_EQ(StreamBufferPool::bufferCount(), before);
}

TEST(StreamBufferPool, DeepCopyIsAPooledCopy) {
  ByteArray src = ByteArray::CopyOf(std::string_view("abcde"));
  // An idle array of the right size is placed in the pool first, so that the copy's address can
  // show where it came from.
  ByteArray idle = StreamBufferPool::GetBuffer(5);
  const std::uint8_t* where = idle.data();
  StreamBufferPool::RecycleBuffer(std::move(idle));
  ByteArray copy = StreamBufferPool::DeepCopy(src);
  EXPECT_EQ(copy.data(), where);
  EXPECT_EQ(copy, src);
}

TEST(StreamBufferPool, AtMostFiveHundredAndOneArraysWaitIdle) {
  ASSERT_LE(StreamBufferPool::bufferCount(), StreamBufferPool::BUFFER_POOL_SIZE);
  // From any start, 501 returns at most fill the pool; a pool that stops short ends the loop too.
  int added = 0;
  // The pool takes a return while no more than 500 arrays are idle, so it settles at 501. The loop
  // counts its own returns, since earlier tests may have left some arrays behind.
  for (; added <= StreamBufferPool::BUFFER_POOL_SIZE; ++added) {
    if (StreamBufferPool::bufferCount() > StreamBufferPool::BUFFER_POOL_SIZE) break;
    StreamBufferPool::RecycleBuffer(ByteArray(777));
  }
  EXPECT_EQ(StreamBufferPool::bufferCount(), 501);
  ByteArray extra(778);
  StreamBufferPool::RecycleBuffer(std::move(extra));
  EXPECT_EQ(StreamBufferPool::bufferCount(), 501);
  ByteArray fresh = StreamBufferPool::GetBuffer(778);  // the dropped one is not there
  EXPECT_EQ(StreamBufferPool::bufferCount(), 501);
  // With 500 idle a return is accepted.
  ByteArray taken = StreamBufferPool::GetBuffer(777);
  EXPECT_EQ(StreamBufferPool::bufferCount(), 500);
  StreamBufferPool::RecycleBuffer(std::move(fresh));
  EXPECT_EQ(StreamBufferPool::bufferCount(), 501);
  // Take back what this test put in, so later tests see room in the pool.
  StreamBufferPool::GetBuffer(778);
  // Starts at 1 because one of the 777-byte arrays was already taken out above.
  for (int i = 1; i < added; ++i) StreamBufferPool::GetBuffer(777);
  EXPECT_LT(StreamBufferPool::bufferCount(), StreamBufferPool::BUFFER_POOL_SIZE);
}

// The batch forms must act exactly as the single calls made in order: same arrays, same order,
// same limit, and nothing changed by a batch that fails.
TEST(StreamBufferPool, BatchesTakeAndReturnAsSingleCallsInOrder) {
  ByteArray a = StreamBufferPool::GetBuffer(31);
  ByteArray b = StreamBufferPool::GetBuffer(31);
  // Different fill values leave both arrays dirty, so the zero check further down covers each of
  // them.
  a.Fill(1);
  b.Fill(2);
  const std::uint8_t* first = a.data();
  const std::uint8_t* second = b.data();
  std::vector<ByteArray> back;
  back.push_back(std::move(a));
  back.push_back(ByteArray());
  back.push_back(ByteArray(0));
  back.push_back(std::move(b));
  const int before = StreamBufferPool::bufferCount();
  StreamBufferPool::RecycleBuffers(back);
  // Four elements are passed but only two are stored: the null and the empty array are skipped
  // without ending the batch.
  EXPECT_EQ(StreamBufferPool::bufferCount(), before + 2);
  // The caller's list keeps its length, but its elements no longer own anything, including those
  // that were skipped.
  for (const ByteArray& x : back) EXPECT_TRUE(x.isNull());

  std::vector<ByteArray> out;
  // An element already present shows that results are appended and that a failed call leaves the
  // list as it was.
  out.push_back(ByteArray(3));
  // The valid size comes first, so taking arrays before checking the whole list would change the
  // count or the output.
  const int badSizes[] = {31, 0};
  EXPECT_THROW(StreamBufferPool::GetBuffers(badSizes, out), std::invalid_argument);
  EXPECT_EQ(out.size(), 1u);
  EXPECT_EQ(StreamBufferPool::bufferCount(), before + 2);

  const int sizes[] = {31, 32, 31, 31};
  StreamBufferPool::GetBuffers(sizes, out);
  ASSERT_EQ(out.size(), 5u);
  // Arrays of one size come out in the order they went in: the first 31 gets a, the second gets b,
  // and the third finds none left and gets a new array. Positions are shifted by one because of
  // the element already in the list.
  EXPECT_EQ(out[1].data(), first);
  EXPECT_EQ(out[3].data(), second);
  for (std::size_t i = 1; i < out.size(); ++i) {
    EXPECT_EQ(out[i], ByteArray(static_cast<std::size_t>(sizes[i - 1])));
  }
  EXPECT_EQ(StreamBufferPool::bufferCount(), before);

  // At the limit: with 500 idle, the first array of a batch goes in and the rest are dropped.
  std::vector<ByteArray> filler;
  // Enough arrays to reach exactly 500 idle, the last count at which a return is still accepted.
  const int room = StreamBufferPool::BUFFER_POOL_SIZE - StreamBufferPool::bufferCount();
  for (int i = 0; i < room; ++i) filler.emplace_back(779);
  StreamBufferPool::RecycleBuffers(filler);
  ASSERT_EQ(StreamBufferPool::bufferCount(), 500);
  const std::uint8_t* accepted = out[2].data();
  // Skips the first two elements, so the 32-byte array is offered first, followed by two of 31
  // bytes.
  StreamBufferPool::RecycleBuffers(std::span<ByteArray>(out).subspan(2));
  EXPECT_EQ(StreamBufferPool::bufferCount(), 501);
  ByteArray again = StreamBufferPool::GetBuffer(32);
  EXPECT_EQ(again.data(), accepted);
  EXPECT_EQ(StreamBufferPool::bufferCount(), 500);  // the two 31-byte arrays were dropped
  // Take back what this test put in, so later tests see room in the pool.
  const std::vector<int> fillerSizes(filler.size(), 779);
  std::vector<ByteArray> taken;
  StreamBufferPool::GetBuffers(fillerSizes, taken);
  EXPECT_LT(StreamBufferPool::bufferCount(), StreamBufferPool::BUFFER_POOL_SIZE);
}

TEST(StreamBufferPool, ReturnedBufferComesBackCleanWithTheNewFlags) {
  auto b = StreamBufferPool::GetStream(40, true, false);
  // Minus one sets all eight bytes to FF and moves the position, so both the contents and the
  // position need resetting.
  b->binaryWriter().Write(std::int64_t{-1});
  StreamBuffer* where = b.get();
  const int idle = StreamBufferPool::streamCount();
  StreamBufferPool::RecycleStream(b);
  EXPECT_EQ(StreamBufferPool::streamCount(), idle + 1);
  // The flags are not part of the lookup: a buffer returned as writable is reused for a read-only
  // request and must then refuse a writer.
  auto again = StreamBufferPool::GetStream(40, false, true);
  EXPECT_EQ(again.get(), where);
  EXPECT_EQ(again->Position(), 0);
  EXPECT_EQ(again->binaryReader().ReadInt64(), 0);
  EXPECT_FALSE(again->canWrite());
  EXPECT_THROW(again->binaryWriter(), std::logic_error);
  // With no idle buffer of 41 bytes, the request must give one of exactly that size, not the
  // 40-byte one rounded up.
  EXPECT_EQ(StreamBufferPool::GetStream(41, true, true)->size(), 41);
}

TEST(StreamBufferPool, BufferWithoutFlagsFailsOnReturnAndStaysOut) {
  auto b = StreamBufferPool::GetStream(42, false, false);
  const int idle = StreamBufferPool::streamCount();
  // A buffer with neither reading nor writing enabled cannot be returned: the call throws, and the
  // idle count must stay as it was.
  EXPECT_THROW(StreamBufferPool::RecycleStream(b), std::logic_error);
  EXPECT_EQ(StreamBufferPool::streamCount(), idle);
  // b is still held here, so a new buffer cannot happen to have the same address.
  EXPECT_NE(StreamBufferPool::GetStream(42, true, true).get(), b.get());
}

TEST(StreamBufferPool, ThreadsTakeAndReturnConcurrently) {
  constexpr int kThreads = 4, kRounds = 2000;
  std::vector<std::thread> threads;
  std::atomic<int> dirty{0};
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &dirty] {
      for (int i = 0; i < kRounds; ++i) {
        // All threads draw from the same seven sizes, 900 to 906, so they compete for the same
        // arrays: thread 3 in round 5 asks for 901.
        const int size = 900 + (i + t) % 7;
        ByteArray a = StreamBufferPool::GetBuffer(size);
        for (auto byte : a) dirty += byte != 0;
        // The fill is never zero, so an array handed on without clearing is counted as dirty by
        // its next user.
        a.Fill(static_cast<std::uint8_t>(t + 1));
        StreamBufferPool::RecycleBuffer(std::move(a));
        auto s = StreamBufferPool::GetStream(size, true, true);
        dirty += s->Position() != 0;
        s->binaryWriter().Write(std::int32_t{i});
        StreamBufferPool::RecycleStream(std::move(s));
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(dirty.load(), 0);
  // The bound allows one extra array per thread, so it does not require the limit check and the
  // insertion to be a single step.
  EXPECT_LE(StreamBufferPool::bufferCount(), StreamBufferPool::BUFFER_POOL_SIZE + kThreads);
}

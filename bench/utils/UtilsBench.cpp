// Throughput of the utility hot paths: XXTEA encryption and decryption of script-sized data against a
// memcpy of the same size into a fresh array (the floor any byte transform pays), the byte-array and
// stream-buffer pools under contention, and number appends of the caching string builder.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "framework/Common/Crypto/XXTEA.h"
#include "framework/Common/CustomDataStruct/BetterStringBuilder.h"
#include "framework/Common/CustomDataStruct/StreamBufferPool.h"

using namespace CustomDataStruct;

// Times each utility in a loop of its own, with inputs prepared before the loop so that only the
// operation itself is measured. The cipher and copy benchmarks run over the same three sizes and
// report bytes per second, which makes them directly comparable. The pool benchmarks take and give
// back one object per iteration, and the builder benchmarks refill one text with sixteen numbers.
// Results pass through DoNotOptimize so the compiler cannot discard the work.
static void BM_XXTEADecrypt(benchmark::State& state) {
  const std::string plain(static_cast<std::size_t>(state.range(0)), 'x');
  // Encrypted once, outside the timed loop.
  const ByteArray cipher = XXTEA::XXTEA::Encrypt(plain, "Hr8bTq2nWz6cPd1k");
  for (auto _ : state) {
    ByteArray out = XXTEA::XXTEA::Decrypt(cipher.span(), "Hr8bTq2nWz6cPd1k");
    benchmark::DoNotOptimize(out.data());
  }
  // Counts plaintext bytes, not the cipher's length, so the rate lines up with the encryption and
  // copy figures.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_XXTEADecrypt)->Arg(1 << 10)->Arg(64 << 10)->Arg(1 << 20);

static void BM_XXTEAEncrypt(benchmark::State& state) {
  const std::string plain(static_cast<std::size_t>(state.range(0)), 'x');
  for (auto _ : state) {
    ByteArray out = XXTEA::XXTEA::Encrypt(plain, "Hr8bTq2nWz6cPd1k");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_XXTEAEncrypt)->Arg(1 << 10)->Arg(64 << 10)->Arg(1 << 20);

// The peer: the same bytes copied into a fresh array of their size.
static void BM_MemcpyPeer(benchmark::State& state) {
  const std::string plain(static_cast<std::size_t>(state.range(0)), 'x');
  for (auto _ : state) {
    // Allocated inside the loop on purpose: the cipher calls also produce a new array per
    // iteration.
    ByteArray out(plain.size());
    std::memcpy(out.data(), plain.data(), plain.size());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_MemcpyPeer)->Arg(1 << 10)->Arg(64 << 10)->Arg(1 << 20);

static void BM_BufferPoolTakeReturn(benchmark::State& state) {
  for (auto _ : state) {
    ByteArray a = StreamBufferPool::GetBuffer(1024);
    benchmark::DoNotOptimize(a.data());
    // Returned before the next take, so each thread holds at most one buffer at a time.
    StreamBufferPool::RecycleBuffer(std::move(a));
  }
}
// Wall time is used because a thread blocked on another burns no CPU time, and contention would
// otherwise be hidden.
BENCHMARK(BM_BufferPoolTakeReturn)->Threads(1)->Threads(4)->UseRealTime();

static void BM_StreamPoolTakeReturn(benchmark::State& state) {
  for (auto _ : state) {
    auto s = StreamBufferPool::GetStream(4096, true, true);
    benchmark::DoNotOptimize(s.get());
    StreamBufferPool::RecycleStream(std::move(s));
  }
}
BENCHMARK(BM_StreamPoolTakeReturn)->Threads(1)->Threads(4)->UseRealTime();

static void BM_BuilderNumberAppends(benchmark::State& state) {
  BetterStringBuilder sb(256, 0);
  std::int32_t i = 0;
  for (auto _ : state) {
    sb.Clear();
    // The counter runs on across iterations, so the numbers change: the first pass appends 0,
    // 7919, 15838 and so on up to 118785.
    for (int k = 0; k < 16; ++k) sb.Append(i++ * 7919).Append(' ');
    benchmark::DoNotOptimize(sb.View().data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 16);
}
BENCHMARK(BM_BuilderNumberAppends);

static void BM_ToStringAppends(benchmark::State& state) {
  std::string s;
  // Enough for a whole pass: sixteen numbers of at most 11 characters, each with a space, need
  // 192, so the string never regrows and the temporaries from to_string remain the difference.
  s.reserve(256);
  std::int32_t i = 0;
  for (auto _ : state) {
    s.clear();
    for (int k = 0; k < 16; ++k) s.append(std::to_string(i++ * 7919)).append(" ");
    benchmark::DoNotOptimize(s.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 16);
}
BENCHMARK(BM_ToStringAppends);

static void BM_BuilderDoubleAppends(benchmark::State& state) {
  BetterStringBuilder sb(256, 0);
  double v = 0.125;
  for (auto _ : state) {
    sb.Clear();
    // The value is raised before it is appended, so the first is 0.125 + 1.37 = 1.495.
    for (int k = 0; k < 16; ++k) sb.Append(v += 1.37, 2).Append(' ');
    benchmark::DoNotOptimize(sb.View().data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 16);
}
BENCHMARK(BM_BuilderDoubleAppends);

BENCHMARK_MAIN();

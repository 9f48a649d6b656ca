// Decoding and encoding one typical battle frame (8 slots x 4 commands x 32-byte payloads) through
// ProtoBufSerializer and through protoc's generated classes (plain and on an arena). Besides the time
// per frame, each benchmark reports the heap allocations per frame, counted by the replaced global
// operator new of bench/common/CountingNew.h.
#include <benchmark/benchmark.h>
#include <google/protobuf/arena.h>

#include <string>

#include "battle.pb.h"
#include "framework/Battle/ProtoBufSerializer.h"
#include "framework/Battle/ProtoFactory.h"
#include "framework/Battle/ntf_battle_frame_data.h"
#include "framework/Battle/one_cmd.h"
#include "framework/Common/CustomDataStruct/StreamBuffer.h"
#include "framework/Common/CustomDataStruct/StreamBufferPool.h"

#include "bench/common/CountingNew.h"

namespace {

using battle::ntf_battle_frame_data;
using battle::one_cmd;
using battle::ProtoBufSerializer;
using battle::ProtoFactory;
using CustomDataStruct::StreamBuffer;
using CustomDataStruct::StreamBufferPool;

// One full frame holds 8 x 4 = 32 commands and so 32 x 32 = 1024 payload bytes.
constexpr int kSlots = 8, kCmds = 4, kPayload = 32;

// payload < 0: commands without payload.
std::unique_ptr<ntf_battle_frame_data> OurFrame(int payload = kPayload) {
  ProtoBufSerializer::instance();  // the pools exist once the serializer is up
  auto frame = ProtoFactory::Get<ntf_battle_frame_data>();
  frame->time = 123456;
  frame->server_from_slot = 0;
  // The slot range is inclusive, 0 to 7, matching the slots added below.
  frame->server_to_slot = kSlots - 1;
  frame->server_curr_frame = 9001;
  for (int i = 0; i < kSlots; ++i) {
    auto slot = ProtoFactory::Get<ntf_battle_frame_data::one_slot>();
    slot->slot = i;
    for (int j = 0; j < kCmds; ++j) {
      auto c = ProtoFactory::Get<ntf_battle_frame_data::cmd_with_frame>();
      c->server_frame = 9000 + j;
      c->cmd = ProtoFactory::Get<one_cmd>();
      c->cmd->cmd_id = 100 + j;
      c->cmd->UID = 5000000u + static_cast<unsigned>(i);
      // A negative size leaves cmd_data untouched, whereas 0 would still ask the pool for a
      // buffer. The command is moved into the list on either path, so c must not be used
      // afterwards.
      if (payload < 0) {
        slot->cmd_list().Add(std::move(c));
        continue;
      }
      c->cmd->cmd_data = StreamBufferPool::GetBuffer(payload);
      // A fixed pattern, cut to one byte: slot 7, command 3, byte 31 gives 217 + 21 + 31 = 269,
      // stored as 13.
      for (int k = 0; k < payload; ++k) c->cmd->cmd_data[k] = static_cast<std::uint8_t>(i * 31 + j * 7 + k);
      slot->cmd_list().Add(std::move(c));
    }
    frame->slot_list().Add(std::move(slot));
  }
  // The caller owns the tree and hands it back with ProtoFactory::Recycle, so that later calls can
  // reuse its objects.
  return frame;
}

// Gives the wire bytes that the decoders here read. The generated classes also parse them to get
// the message they encode, so both sides work on the same frame.
std::string EncodedFrame(int payload = kPayload) {
  auto frame = OurFrame(payload);
  StreamBuffer buffer(1 << 16, true, false);
  ProtoBufSerializer::instance()->Serialize(buffer, *frame);
  ProtoFactory::Recycle(std::move(frame));
  // Position() is the number of bytes written; the buffer itself is 65536 bytes long. The string
  // is a copy, so it outlives the buffer.
  return std::string(reinterpret_cast<const char*>(buffer.GetBuffer().data()), buffer.Position());
}

// Call it after the timed loop, when iterations() is final: 3200 allocations over 100 iterations
// report 32 per frame. bytes is already the size of one frame and is not divided.
void Report(benchmark::State& state, long long allocations, std::size_t bytes) {
  state.counters["allocs/frame"] =
      benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations()));
  state.counters["bytes/frame"] = static_cast<double>(bytes);
}

// Arg: payload bytes per command; -1 leaves the payloads out, which shows the messages' own share.
void BM_Decode_ProtoBufSerializer(benchmark::State& state) {
  const std::string bytes = EncodedFrame(static_cast<int>(state.range(0)));
  StreamBuffer buffer(static_cast<int>(bytes.size()), false, true);
  buffer.CopyFrom(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), 0, 0,
                  static_cast<int>(bytes.size()));
  auto* serializer = ProtoBufSerializer::instance();
  for (int i = 0; i < 100; ++i) {  // warm the pools
    buffer.ResetStream();
    ProtoFactory::Recycle(serializer->Deserialize<ntf_battle_frame_data>(buffer, static_cast<int>(bytes.size())));
  }
  // Read after the warm-up, so the allocations that first fill the pools are not charged to the
  // frames.
  const long long before = bench::allocations.load();
  for (auto _ : state) {
    // Rewinds the stream, which the previous pass has read to its end.
    buffer.ResetStream();
    auto frame = serializer->Deserialize<ntf_battle_frame_data>(buffer, static_cast<int>(bytes.size()));
    benchmark::DoNotOptimize(frame.get());
    // Recycling belongs to the timed work: it supplies the objects for the next Deserialize, and
    // without it every pass would need new ones.
    ProtoFactory::Recycle(std::move(frame));
  }
  Report(state, bench::allocations.load() - before, bytes.size());
}

void BM_Decode_Generated(benchmark::State& state) {
  const std::string bytes = EncodedFrame();
  const long long before = bench::allocations.load();
  for (auto _ : state) {
    // A new message in each iteration, so building and destroying its sub-messages is part of the
    // time and of the allocation count.
    battle_wire::ntf_battle_frame_data frame;
    // A frame that protoc's class cannot parse becomes an error instead of a misleadingly fast
    // result.
    if (!frame.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()))) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(&frame);
  }
  Report(state, bench::allocations.load() - before, bytes.size());
}

void BM_Decode_GeneratedArena(benchmark::State& state) {
  const std::string bytes = EncodedFrame();
  google::protobuf::Arena arena;
  const long long before = bench::allocations.load();
  for (auto _ : state) {
    auto* frame = google::protobuf::Arena::CreateMessage<battle_wire::ntf_battle_frame_data>(&arena);
    if (!frame->ParseFromArray(bytes.data(), static_cast<int>(bytes.size()))) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(frame);
    // Frees everything the message took from the arena, so frame is invalid from here on and this
    // must stay the last step. Without it memory would grow by one frame per iteration.
    arena.Reset();
  }
  Report(state, bench::allocations.load() - before, bytes.size());
}

void BM_Encode_ProtoBufSerializer(benchmark::State& state) {
  // The tree is built once, before counting starts, so the loop measures encoding alone.
  auto frame = OurFrame();
  auto buffer = StreamBufferPool::GetStream(1 << 12, true, false);
  auto* serializer = ProtoBufSerializer::instance();
  const long long before = bench::allocations.load();
  for (auto _ : state) {
    // Starts each pass at the beginning again; otherwise the frames would pile up behind each
    // other and Position() would no longer be the size of one.
    buffer->ResetStream();
    serializer->Serialize(*buffer, *frame);
    benchmark::DoNotOptimize(buffer->GetBuffer().data());
  }
  Report(state, bench::allocations.load() - before, static_cast<std::size_t>(buffer->Position()));
  // The tree and the stream go back only after Report has read Position().
  ProtoFactory::Recycle(std::move(frame));
  StreamBufferPool::RecycleStream(std::move(buffer));
}

void BM_Encode_Generated(benchmark::State& state) {
  battle_wire::ntf_battle_frame_data frame;
  frame.ParseFromString(EncodedFrame());
  // Sized once, which holds because the message does not change in the loop. SerializeToArray
  // fails if the array is smaller than the encoded message.
  std::string out(frame.ByteSizeLong(), '\0');
  const long long before = bench::allocations.load();
  for (auto _ : state) {
    frame.SerializeToArray(out.data(), static_cast<int>(out.size()));
    benchmark::DoNotOptimize(out.data());
  }
  Report(state, bench::allocations.load() - before, out.size());
}

void BM_Encode_GeneratedArena(benchmark::State& state) {
  google::protobuf::Arena arena;
  // The arena owns the message, so it is not deleted here, and the arena is not reset in the loop
  // because the same message is encoded each time.
  auto* frame = google::protobuf::Arena::CreateMessage<battle_wire::ntf_battle_frame_data>(&arena);
  frame->ParseFromString(EncodedFrame());
  std::string out(frame->ByteSizeLong(), '\0');
  const long long before = bench::allocations.load();
  for (auto _ : state) {
    frame->SerializeToArray(out.data(), static_cast<int>(out.size()));
    benchmark::DoNotOptimize(out.data());
  }
  Report(state, bench::allocations.load() - before, out.size());
}

// The whole sending path: take a tree from the pools, fill it, encode it, give it back.
void BM_BuildEncodeRecycle_ProtoBufSerializer(benchmark::State& state) {
  auto buffer = StreamBufferPool::GetStream(1 << 12, true, false);
  auto* serializer = ProtoBufSerializer::instance();
  // Each tree is recycled before the next is built, so the pools settle at the needs of a single
  // tree before counting begins.
  for (int i = 0; i < 100; ++i) ProtoFactory::Recycle(OurFrame());
  const long long before = bench::allocations.load();
  for (auto _ : state) {
    // Takes 1 frame, 8 slots, 32 cmd_with_frame and 32 one_cmd objects, 73 in all, plus 32 payload
    // buffers. Filling them is timed too.
    auto frame = OurFrame();
    buffer->ResetStream();
    serializer->Serialize(*buffer, *frame);
    ProtoFactory::Recycle(std::move(frame));
  }
  Report(state, bench::allocations.load() - before, static_cast<std::size_t>(buffer->Position()));
  StreamBufferPool::RecycleStream(std::move(buffer));
}

// The run with kPayload is the one to compare with the generated decoders, which read the default
// frame.
BENCHMARK(BM_Decode_ProtoBufSerializer)->Arg(kPayload)->Arg(-1);
BENCHMARK(BM_Decode_Generated);
BENCHMARK(BM_Decode_GeneratedArena);
BENCHMARK(BM_Encode_ProtoBufSerializer);
BENCHMARK(BM_Encode_Generated);
BENCHMARK(BM_Encode_GeneratedArena);
BENCHMARK(BM_BuildEncodeRecycle_ProtoBufSerializer);

}  // namespace

BENCHMARK_MAIN();

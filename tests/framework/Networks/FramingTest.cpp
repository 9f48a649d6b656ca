// The packet framing of the TCP client, driven directly on a receive buffer, and the hand-over of
// queued packets to the packet handler.
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

#include "framework/Common/CustomDataStruct/StreamBufferPool.h"
#include "framework/Networks/HjTcpNetwork.h"
#include "tests/common/TcpTestServer.h"
#include "tests/framework/Networks/NetworkTestSupport.h"

namespace {

using CustomDataStruct::ByteArray;
using CustomDataStruct::StreamBufferPool;
using nettest::Bytes;
using nettest::Concat;
using testing_support::TcpTestServer;

// An unconnected client whose framing and receive queue the test drives by hand.
class FramingProbe : public Networks::HjTcpNetwork {
 public:
  explicit FramingProbe(int receiveBuffer) : HjTcpNetwork(1024, receiveBuffer) {}

  struct Outcome {
    std::vector<Bytes> packets;
    std::vector<const std::uint8_t*> storage;
    Bytes rest;
    bool failed = false;
  };

  // Runs the framing with `input` as the valid front of the receive buffer.
  Outcome Frame(const Bytes& input) {
    auto buffer = StreamBufferPool::GetStream(mMaxReceiveBuffer, false, true);
    buffer->CopyFrom(input, 0, 0, static_cast<int>(input.size()));
    std::int32_t curLen = static_cast<std::int32_t>(input.size());
    Outcome out;
    try {
      DoReceive(*buffer, curLen);
    } catch (const std::exception&) {
      out.failed = true;
    }
    std::vector<ByteArray> queued;
    mReceiveMsgQueue.MoveTo(queued);
    for (ByteArray& a : queued) {
      out.packets.emplace_back(a.begin(), a.end());
      out.storage.push_back(a.data());
      StreamBufferPool::RecycleBuffer(std::move(a));
    }
    const std::uint8_t* data = buffer->GetBuffer().data();
    out.rest.assign(data, data + curLen);
    StreamBufferPool::RecycleStream(std::move(buffer));
    return out;
  }

  using HjTcpNetwork::ReportSocketClosed;

  // Queues a pooled copy of `bytes` as a received packet; answers the address of its storage.
  const std::uint8_t* Queue(const Bytes& bytes) {
    ByteArray a = StreamBufferPool::DeepCopy(std::span<const std::uint8_t>(bytes));
    const std::uint8_t* storage = a.data();
    mReceiveMsgQueue.Add(std::move(a));
    return storage;
  }
};

struct FramingCase {
  const char* name;
  Bytes input;
  std::vector<Bytes> packets;
  Bytes rest;
  bool failed;
};

TEST(Framing, CutsCompletePacketsAndKeepsTheRestAtTheFront) {
  const Bytes a = TcpTestServer::Packet(6, 0xA1);
  const Bytes b = TcpTestServer::Packet(4, 0);
  const Bytes c = TcpTestServer::Packet(9, 0xC3);
  const Bytes d = TcpTestServer::Packet(10, 0xD4);
  const Bytes dHead(d.begin(), d.begin() + 5);
  const Bytes lengthHalf = {0x00, 0x00};
  const FramingCase cases[] = {
      {"three packets in one read", Concat({a, b, c}), {a, b, c}, {}, false},
      {"packet split inside its body", Concat({a, dHead}), {a}, dHead, false},
      {"read ending inside a length field", Concat({c, lengthHalf}), {c}, lengthHalf, false},
      {"header-only packet", b, {b}, {}, false},
      {"fewer bytes than a header", {0x00, 0x00, 0x00}, {}, {0x00, 0x00, 0x00}, false},
      {"nothing", {}, {}, {}, false},
      {"length 0", TcpTestServer::LengthField(0), {}, {}, true},
      {"length 3", Concat({TcpTestServer::LengthField(3), {7, 7, 7}}), {}, {}, true},
      {"negative length", TcpTestServer::LengthField(-6), {}, {}, true},
      {"valid packet, then length 1", Concat({a, TcpTestServer::LengthField(1), {9, 9}}), {a}, {}, true},
  };
  FramingProbe probe(64);
  for (const FramingCase& k : cases) {
    SCOPED_TRACE(k.name);
    const FramingProbe::Outcome out = probe.Frame(k.input);
    EXPECT_EQ(out.failed, k.failed);
    EXPECT_EQ(out.packets, k.packets);
    if (!k.failed) {
      EXPECT_EQ(out.rest, k.rest);
    }
  }
}

TEST(Framing, PacketOfTheWholeBufferIsCut) {
  FramingProbe probe(1024);
  const Bytes full = TcpTestServer::Packet(1024, 0x5A);
  const FramingProbe::Outcome out = probe.Frame(full);
  EXPECT_FALSE(out.failed);
  ASSERT_EQ(out.packets.size(), 1u);
  EXPECT_EQ(out.packets[0], full);
  EXPECT_TRUE(out.rest.empty());
}

// A read holding hundreds of packets is cut in several hand-overs: the order, the rest at the front and
// the packets before a bad length must come through them unchanged.
TEST(Framing, ManyPacketsInOneReadKeepTheirOrderAcrossHandOvers) {
  struct ManyCase {
    const char* name;
    int packets;
    Bytes tail;
    bool failed;
  };
  const ManyCase cases[] = {
      {"300 packets and half a length field", 300, {0x00, 0x00}, false},
      {"257 packets, then length 2", 257, TcpTestServer::LengthField(2), true},
  };
  FramingProbe probe(4096);
  for (const ManyCase& k : cases) {
    SCOPED_TRACE(k.name);
    std::vector<Bytes> sent;
    Bytes input;
    for (int i = 0; i < k.packets; ++i) {
      sent.push_back(TcpTestServer::Packet(5 + i % 9, static_cast<std::uint8_t>(i)));
      input.insert(input.end(), sent.back().begin(), sent.back().end());
    }
    input.insert(input.end(), k.tail.begin(), k.tail.end());
    const FramingProbe::Outcome out = probe.Frame(input);
    EXPECT_EQ(out.failed, k.failed);
    EXPECT_EQ(out.packets, sent);
    if (!k.failed) {
      EXPECT_EQ(out.rest, k.tail);
    }
  }
}

TEST(PacketDelivery, FailingHandlerStopsTheBatchAndEveryArrayIsReused) {
  FramingProbe probe(512);
  const Bytes packets[] = {TcpTestServer::Packet(91, 1), TcpTestServer::Packet(91, 2), TcpTestServer::Packet(91, 3)};
  std::set<const std::uint8_t*> storage;
  for (const Bytes& p : packets) storage.insert(probe.Queue(p));

  std::vector<Bytes> seen;
  probe.set_ReceivePkgHandle([&](const ByteArray& bytes) {
    seen.emplace_back(bytes.begin(), bytes.end());
    throw std::runtime_error("handler broke");
  });
  probe.UpdateNetwork();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], packets[0]);
  EXPECT_TRUE(nettest::ErrorLogged("Got the fucking exception :handler broke"));

  // The two undelivered packets are gone too, not kept for the next frame.
  probe.UpdateNetwork();
  EXPECT_EQ(seen.size(), 1u);

  // The client keeps the three arrays for the next packets of their length: they carry those, whole.
  const Bytes next[] = {TcpTestServer::Packet(91, 4), TcpTestServer::Packet(91, 5), TcpTestServer::Packet(91, 6)};
  const FramingProbe::Outcome out = probe.Frame(Concat({next[0], next[1], next[2]}));
  ASSERT_EQ(out.packets.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(out.packets[static_cast<std::size_t>(i)], next[i]);
  EXPECT_EQ(std::set<const std::uint8_t*>(out.storage.begin(), out.storage.end()), storage);
}

TEST(PacketDelivery, DeliveredArraysAreFreedWhenTheThreadsStopAndUndeliveredOnesPooled) {
  FramingProbe probe(64);
  probe.Queue(TcpTestServer::Packet(93, 1));
  probe.UpdateNetwork();  // no handler: delivered to nobody, kept all the same
  const std::uint8_t* undelivered = probe.Queue(TcpTestServer::Packet(94, 2));
  const int idle = StreamBufferPool::bufferCount();
  probe.StopAllThread();
  EXPECT_EQ(StreamBufferPool::bufferCount(), idle + 1) << "the kept array is freed, the queued one pooled";
  ByteArray again = StreamBufferPool::GetBuffer(94);
  EXPECT_EQ(again.data(), undelivered);
  EXPECT_EQ(again[4], 0) << "zeroed on its way into the pool";
  StreamBufferPool::RecycleBuffer(std::move(again));
}

TEST(EventDelivery, EventKeepsItsHandlerAndAFailingHandlerDropsTheRestOfTheWalk) {
  FramingProbe probe(64);
  std::vector<std::string> calls;
  auto handler = [&](std::string name, bool fail) {
    return [&calls, name, fail](Networks::HjNetworkBase*, std::int32_t result, const std::string& msg) {
      calls.push_back(name + " " + std::to_string(result) + " " + msg);
      if (fail) throw std::runtime_error("closed handler broke");
    };
  };
  // An event is delivered to the handler set when it was recorded, not to a later one.
  probe.set_OnClosed(handler("first", false));
  probe.ReportSocketClosed(-3, "one");
  probe.set_OnClosed(handler("second", true));
  probe.ReportSocketClosed(-4, "two");
  probe.ReportSocketClosed(-5, "three");
  // Clearing the handler cancels nothing already recorded, and records nothing new.
  probe.set_OnClosed(nullptr);
  probe.ReportSocketClosed(-2, "unheard");
  probe.UpdateNetwork();
  EXPECT_EQ(calls, (std::vector<std::string>{"first -3 one", "second -4 two"}));
  EXPECT_TRUE(nettest::ErrorLogged("Got the fucking exception :closed handler broke"));
  probe.UpdateNetwork();
  EXPECT_EQ(calls.size(), 2u);
}

}  // namespace

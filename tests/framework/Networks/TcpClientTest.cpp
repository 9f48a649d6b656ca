// The TCP client against a real server on loopback: framing across reads, buffer limits, every way a
// connection ends, handlers that close, and the order of sends.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "framework/Networks/HjTcpNetwork.h"
#include "framework/Networks/IPv6SupportMidleware.h"
#include "tests/common/TcpTestServer.h"
#include "tests/framework/Networks/NetworkTestSupport.h"

namespace {

using nettest::Bytes;
using nettest::Concat;
using nettest::Connected;
using nettest::Disconnected;
using nettest::Event;
using nettest::PumpUntil;
using nettest::WaitUntilRead;
using Networks::ESocketError;
using Networks::HjTcpNetwork;
using testing_support::TcpTestServer;

// Where nothing listens the attempt waits out its time-out; the tests shorten it.
constexpr int kShortConnectTimeoutMs = 50;

// Runs an HjTcpNetwork against a loopback server and checks what reaches its handlers. Connect,
// Close and the receive side only record what happened; handlers run when the test thread calls
// UpdateNetwork, so a test pumps until the recorder holds enough events or packets and then
// compares the whole list. Waiting without pumping leaves results undelivered, which several tests
// use to fix the order of things. A connection that fails or is ended by the server reports its
// own error first, and closing it afterwards adds a separate "Disconnected!" event.
const char kServerClosedText[] = "receive from server 0 bytes,closed it\nObject name: 'DisposeEX'.";

class TcpClientTest : public ::testing::Test {
 protected:
  // The handlers installed here point at `rec`, so `rec` must stay in place for as long as the
  // client lives. `receiveBuffer` is also the size of the largest packet that can arrive.
  void Make(int receiveBuffer = 4096) {
    client = std::make_unique<HjTcpNetwork>(1024, receiveBuffer);
    rec.Attach(*client);
    client->SetHostPort("127.0.0.1", server.port());
  }

  // Connects (making a client first if needed) and clears the NORMAL event it reported.
  void ConnectNow() {
    // A client made beforehand is kept, so a test can choose its buffer size or put in a subclass
    // first.
    if (!client) Make();
    // Taken before connecting, so the wait below is for this connection and not for one accepted
    // earlier.
    const std::size_t before = server.connectionCount();
    client->Connect();
    ASSERT_TRUE(PumpUntil(*client, [&] { return !rec.events.empty(); }));
    ASSERT_EQ(rec.events, std::vector<Event>{Connected()});
    ASSERT_TRUE(client->IsConnect());
    // The client can be connected before the server has accepted, and tests address connections by
    // index, so the accept has to be awaited as well.
    ASSERT_TRUE(server.WaitForConnections(before + 1));
    rec.events.clear();
  }

  bool PumpForEvents(std::size_t count) {
    return PumpUntil(*client, [&] { return rec.events.size() >= count; });
  }
  bool PumpForPackets(std::size_t count) {
    return PumpUntil(*client, [&] { return rec.packets.size() >= count; });
  }

  TcpTestServer server;
  nettest::Recorder rec;
  std::unique_ptr<HjTcpNetwork> client;  // destroyed before the server
};

TEST_F(TcpClientTest, ThreePacketsInOneWriteArriveWholeAndInOrder) {
  ConnectNow();
  // Packet sizes include the 4-byte length field, so `b` is a bare header with no body and must
  // still be delivered as a packet.
  const Bytes a = TcpTestServer::Packet(12, 0x11), b = TcpTestServer::Packet(4, 0),
              c = TcpTestServer::Packet(300, 0x33);
  ASSERT_TRUE(server.Send(0, Concat({a, b, c})));
  ASSERT_TRUE(PumpForPackets(3));
  EXPECT_EQ(rec.packets, (std::vector<Bytes>{a, b, c}));
  EXPECT_TRUE(rec.events.empty());
}

TEST_F(TcpClientTest, PacketsSplitAcrossReadsAreJoined) {
  ConnectNow();
  const Bytes a = TcpTestServer::Packet(10, 0xAA), b = TcpTestServer::Packet(40, 0xBB);
  const Bytes stream = Concat({a, b});
  // Reads end inside b's length field, then inside b's body, then at its end.
  const std::size_t cuts[] = {a.size() + 2, a.size() + 20, stream.size()};
  std::size_t from = 0;
  for (std::size_t cut : cuts) {
    ASSERT_TRUE(server.Send(0, std::span(stream).subspan(from, cut - from)));
    // Without this wait the pieces could pile up and be taken in a single read, and nothing would
    // be split.
    ASSERT_TRUE(WaitUntilRead(*client));
    from = cut;
  }
  ASSERT_TRUE(PumpForPackets(2));
  EXPECT_EQ(rec.packets, (std::vector<Bytes>{a, b}));
  EXPECT_TRUE(rec.events.empty());
}

TEST_F(TcpClientTest, ReceiveBufferBoundsThePacketSize) {
  // A packet of exactly the buffer size arrives.
  Make(1024);
  ConnectNow();
  const Bytes full = TcpTestServer::Packet(1024, 0x42);
  ASSERT_TRUE(server.Send(0, full));
  ASSERT_TRUE(PumpForPackets(1));
  EXPECT_EQ(rec.packets[0], full);

  // One announcing a byte more fills the buffer without completing and ends the connection.
  const Bytes tooLong = TcpTestServer::Packet(1025, 0x43);
  // 1024 bytes fill the buffer while the length field asks for 1025, so the packet can neither
  // complete nor gain room. The last byte need not be sent for the client to give up.
  ASSERT_TRUE(server.Send(0, std::span(tooLong).first(1024)));
  ASSERT_TRUE(PumpForEvents(1));
  EXPECT_EQ(rec.events,
            (std::vector<Event>{{"OnClosed", ESocketError::ERROR_4, "Receive from sever no enough buff size:1024"}}));
  EXPECT_FALSE(client->IsConnect());
  EXPECT_EQ(rec.packets.size(), 1u);
}

TEST_F(TcpClientTest, LengthBelowTheHeaderEndsTheConnection) {
  ConnectNow();
  const Bytes good = TcpTestServer::Packet(8, 0x77);
  // A good packet, a length of 2 that cannot even cover its own field, then another good packet.
  // What came before the bad length is delivered; what follows it is not, because the packet
  // boundaries are lost.
  ASSERT_TRUE(server.Send(0, Concat({good, TcpTestServer::LengthField(2), TcpTestServer::Packet(8, 0x78)})));
  ASSERT_TRUE(PumpForEvents(1));
  EXPECT_EQ(rec.packets, std::vector<Bytes>{good});
  ASSERT_EQ(rec.events.size(), 1u);
  EXPECT_EQ(rec.events[0].handler, "OnClosed");
  EXPECT_EQ(rec.events[0].result, ESocketError::ERROR_4);
  EXPECT_TRUE(nettest::ErrorLogged("Tcp receive package err : packet length 2 is shorter than its 4-byte header\n "));
  EXPECT_FALSE(client->IsConnect());
  // The error has already ended the connection, yet an explicit Close still reports its own event.
  client->Close();
  client->UpdateNetwork();
  EXPECT_EQ(rec.events.back(), Disconnected());
}

// A packet and a close that are both waiting reach the handlers in one UpdateNetwork call, the packet
// first.
TEST_F(TcpClientTest, PacketsReceivedBeforeACloseAreDeliveredBeforeIt) {
  struct Probe : HjTcpNetwork {
    using HjTcpNetwork::HjTcpNetwork;
    // Lets the test see that the close has been queued without calling UpdateNetwork, which would
    // deliver it.
    std::size_t PendingEvents() const { return mNetworkEvtCount.load(); }
  };
  auto probe = std::make_unique<Probe>(1024, 4096);
  // `client` takes ownership below under its base type, so this pointer keeps access to
  // PendingEvents; it is valid while `client` holds the probe.
  const Probe* pending = probe.get();
  client = std::move(probe);
  rec.Attach(*client);
  client->SetHostPort("127.0.0.1", server.port());
  ConnectNow();
  // ConnectNow clears `events` but not `calls`, which still holds "OnConnect".
  rec.calls.clear();
  const Bytes p = TcpTestServer::Packet(16, 0x5A);
  ASSERT_TRUE(server.Send(0, p));
  server.CloseConnection(0);
  const auto deadline = std::chrono::steady_clock::now() + nettest::kBound;
  // Sleeps without pumping, so that the packet and the close are both waiting when the single
  // UpdateNetwork below runs.
  while (pending->PendingEvents() == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(pending->PendingEvents(), 1u);
  client->UpdateNetwork();
  EXPECT_EQ(rec.calls, (std::vector<std::string>{"packet", "OnClosed"}));
  EXPECT_EQ(rec.packets, std::vector<Bytes>{p});
}

TEST_F(TcpClientTest, ServerCloseReportsError3AndALaterCloseError5) {
  ConnectNow();
  server.CloseConnection(0);
  ASSERT_TRUE(PumpForEvents(1));
  EXPECT_EQ(rec.events, (std::vector<Event>{{"OnClosed", ESocketError::ERROR_3, kServerClosedText}}));
  EXPECT_FALSE(client->IsConnect());
  // Status is back to 0 as soon as the server's close is handled, before any Close by this side.
  EXPECT_EQ(client->getStatus(), 0);

  client->Close();
  client->UpdateNetwork();
  ASSERT_EQ(rec.events.size(), 2u);
  EXPECT_EQ(rec.events[1], Disconnected());
  // The socket is gone once the explicit Close has been handled.
  EXPECT_EQ(client->ClientSocket(), nullptr);

  // Closing a closed client reports nothing.
  client->Close();
  client->UpdateNetwork();
  EXPECT_EQ(rec.events.size(), 2u);
}

TEST_F(TcpClientTest, ServerCloseWithoutOnClosedStillEndsTheConnection) {
  ConnectNow();
  // With no handler there is no event to wait for, so the test watches IsConnect instead. The
  // state must change even though nobody is told.
  client->set_OnClosed(nullptr);
  server.CloseConnection(0);
  ASSERT_TRUE(PumpUntil(*client, [&] { return !client->IsConnect(); }));
  client->Close();
  client->UpdateNetwork();
  EXPECT_TRUE(rec.events.empty());
}

TEST_F(TcpClientTest, NothingListeningTimesOutThenCloses) {
  Make();
  // Checks the default before it is shortened for this test.
  EXPECT_EQ(client->connectTimeoutMs(), HjTcpNetwork::CONNECT_TIMEOUT_MS);
  client->set_connectTimeoutMs(kShortConnectTimeoutMs);
  // Replaces the server's port that Make has set.
  client->SetHostPort("127.0.0.1", TcpTestServer::UnusedPort());
  const auto started = std::chrono::steady_clock::now();
  client->Connect();
  bool everConnected = false;
  ASSERT_TRUE(PumpUntil(*client, [&] {
    // Sampled on every pump, because a connected state that lasted only briefly would no longer
    // show at the end.
    everConnected = everConnected || client->IsConnect();
    return rec.events.size() >= 2;
  }));
  const auto waited = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(rec.events,
            (std::vector<Event>{{"OnConnect", ESocketError::ERROR_6, "ConnectTimeout!!!"}, Disconnected()}));
  EXPECT_GE(waited, std::chrono::milliseconds(kShortConnectTimeoutMs));
  EXPECT_FALSE(everConnected);
  EXPECT_FALSE(client->IsConnect());
}

// The common retry: a Connect from the time-out handler. The first attempt's close must not reach the
// new attempt, and the new attempt must be guarded by a time-out of its own.
TEST_F(TcpClientTest, ConnectFromTheTimeoutHandlerGetsItsOwnTimeout) {
  Make();
  client->set_connectTimeoutMs(kShortConnectTimeoutMs);
  client->SetHostPort("127.0.0.1", TcpTestServer::UnusedPort());
  int timeouts = 0;
  rec.onConnect = [&](Networks::HjNetworkBase* sender, std::int32_t result) {
    // The count goes up only on a time-out, and only the first one reconnects. The second leaves
    // the client closed; otherwise the retries would never end.
    if (result == ESocketError::ERROR_6 && ++timeouts == 1) sender->Connect();
  };
  client->Connect();
  // Pumped without pause, so the handler runs the moment the time-out is recorded.
  const auto deadline =
      std::chrono::steady_clock::now() + 4 * std::chrono::milliseconds(HjTcpNetwork::CONNECT_TIMEOUT_MS);
  while (rec.events.size() < 4 && std::chrono::steady_clock::now() < deadline) client->UpdateNetwork();
  const Event timeout{"OnConnect", ESocketError::ERROR_6, "ConnectTimeout!!!"};
  // Each time-out is followed by exactly one close. A close of the first attempt that hit the
  // second would break this order or lose the second time-out.
  EXPECT_EQ(rec.events, (std::vector<Event>{timeout, Disconnected(), timeout, Disconnected()}));
  EXPECT_EQ(client->getStatus(), 0);
}

// An attempt the scripts closed while it was connecting is over: its time-out reports nothing later
// (a script that reconnects on a time-out would otherwise undo the close).
TEST_F(TcpClientTest, AnAttemptClosedWhileConnectingReportsNoTimeout) {
  Make();
  client->set_connectTimeoutMs(kShortConnectTimeoutMs);
  client->SetHostPort("127.0.0.1", TcpTestServer::UnusedPort());
  client->Connect();
  // Called with no pump since Connect, so the attempt is still open when it is closed.
  client->Close();
  // A second client, started after the first attempt, times out after it would have.
  nettest::Recorder witnessRec;
  // Declared after `witnessRec`, so it is destroyed first and its handlers never outlive the
  // recorder they write to.
  HjTcpNetwork witness(1024, 4096);
  witness.set_connectTimeoutMs(kShortConnectTimeoutMs);
  witnessRec.Attach(witness);
  witness.SetHostPort("127.0.0.1", TcpTestServer::UnusedPort());
  witness.Connect();
  // The witness started later with the same 50 ms, so once it has reported its time-out and close,
  // the first attempt's time is up too. Only then is `client` pumped, and a stray time-out would
  // show as an extra event.
  ASSERT_TRUE(PumpUntil(witness, [&] { return witnessRec.events.size() >= 2; }));
  client->UpdateNetwork();
  EXPECT_EQ(rec.events, std::vector<Event>{Disconnected()});
  EXPECT_EQ(client->getStatus(), 0);
}

TEST_F(TcpClientTest, ConnectOnAConnectedClientClosesFirst) {
  ConnectNow();
  client->Connect();
  ASSERT_TRUE(PumpForEvents(2));
  // The old connection's close is reported before the new one's success, so a script never sees
  // two connections open at once.
  EXPECT_EQ(rec.events, (std::vector<Event>{Disconnected(), Connected()}));
  // The server numbers connections in order of acceptance: 0 is the one replaced, 1 the new one
  // used below.
  EXPECT_TRUE(server.WaitForPeerClosed(0));
  ASSERT_TRUE(server.WaitForConnections(2));

  // The new connection works.
  const Bytes p = TcpTestServer::Packet(20, 0x20);
  ASSERT_TRUE(server.Send(1, p));
  ASSERT_TRUE(PumpForPackets(1));
  EXPECT_EQ(rec.packets[0], p);
}

TEST_F(TcpClientTest, CloseDropsPacketsNotYetDelivered) {
  ConnectNow();
  ASSERT_TRUE(server.Send(0, Concat({TcpTestServer::Packet(30, 1), TcpTestServer::Packet(30, 2)})));
  // Waits without pumping, so the packets have been read from the socket but not handed to the
  // handler when Close is called.
  ASSERT_TRUE(WaitUntilRead(*client));
  client->Close();
  client->UpdateNetwork();
  EXPECT_TRUE(rec.packets.empty());
  EXPECT_EQ(rec.events, std::vector<Event>{Disconnected()});
}

TEST_F(TcpClientTest, HandlersMayCloseFromInsideTheirCall) {
  struct Scenario {
    const char* name;
    bool closeInOnConnect;
    Event first;
  };
  const Scenario scenarios[] = {
      {"Close inside OnConnect", true, Connected()},
      {"Close inside OnClosed", false, {"OnClosed", ESocketError::ERROR_3, kServerClosedText}},
  };
  for (const Scenario& s : scenarios) {
    SCOPED_TRACE(s.name);
    // The old client goes first because its handlers write into `rec`, which the next line
    // replaces.
    client.reset();
    rec = nettest::Recorder{};
    Make();
    // The server lives through both scenarios, so its present count is the index the next
    // connection will get: 0 in the first round, 1 in the second.
    const std::size_t index = server.connectionCount();
    if (s.closeInOnConnect) {
      rec.onConnect = [](Networks::HjNetworkBase* sender, std::int32_t) { sender->Close(); };
      client->Connect();
    } else {
      ConnectNow();
      rec.onClosed = [](Networks::HjNetworkBase* sender, std::int32_t result) {
        // The close made here comes back to this same handler with -5, so testing for ERROR_3
        // keeps it from closing again.
        if (result == ESocketError::ERROR_3) sender->Close();
      };
      server.CloseConnection(index);
    }
    // The close made inside the handler is delivered by the same UpdateNetwork call.
    ASSERT_TRUE(PumpForEvents(1));
    EXPECT_EQ(rec.events, (std::vector<Event>{s.first, Disconnected()}));
    EXPECT_FALSE(client->IsConnect());
    EXPECT_EQ(client->ClientSocket(), nullptr);
    // When the client closes inside OnConnect the server may not have accepted yet. Waiting here
    // settles the count before the next round takes its index from it.
    ASSERT_TRUE(server.WaitForConnections(index + 1));
  }
}

TEST_F(TcpClientTest, SendsAreWrittenInCallOrderWithNothingAdded) {
  ConnectNow();
  Bytes expected;
  for (int i = 0; i < 60; ++i) {
    // Sizes run from 4 to at most 503 and jump about: i = 13 gives 4 + 481 = 485, i = 14 gives 4 +
    // 518 % 500 = 22. Each body is filled with its own i, so swapped or mixed messages would show.
    Bytes msg = TcpTestServer::Packet(4 + static_cast<std::size_t>(i * 37 % 500), static_cast<std::uint8_t>(i));
    expected.insert(expected.end(), msg.begin(), msg.end());
    // `msg` is gone at the end of each pass, so the client is given a copy of its own.
    client->SendMessage(CustomDataStruct::ByteArray::CopyOf(std::span<const std::uint8_t>(msg)));
  }
  ASSERT_TRUE(server.WaitForReceived(0, expected.size()));
  // Compares the full stream, so anything added between messages would fail as surely as a wrong
  // order.
  EXPECT_EQ(server.Received(0), expected);
}

TEST_F(TcpClientTest, ConnectThatCannotStartReportsError4) {
  Make();
  // Ports end at 65535, so the attempt fails inside Connect and a single UpdateNetwork is enough
  // to deliver the error.
  client->SetHostPort("127.0.0.1", 70000);
  client->Connect();
  client->UpdateNetwork();
  ASSERT_EQ(rec.events.size(), 1u);
  EXPECT_EQ(rec.events[0].handler, "OnConnect");
  EXPECT_EQ(rec.events[0].result, ESocketError::ERROR_4);
  EXPECT_EQ(client->getStatus(), 0);
  // Nothing was left open, so there is nothing to close.
  client->Close();
  client->UpdateNetwork();
  EXPECT_EQ(rec.events.size(), 1u);
}

TEST(IPv6SupportMidleware, ResolverAnswerChoosesAddressAndFamily) {
  using Networks::AddressFamily;
  // An answer has the form address&&family. Only one marked ipv6 replaces the address; for ipv4,
  // no mark or an empty answer the host name given by the caller is kept.
  struct Case {
    const char* answer;
    const char* ip;
    AddressFamily family;
  };
  const Case cases[] = {
      {"2001:db8::7&&ipv6", "2001:db8::7", AddressFamily::InterNetworkV6},
      {"10.0.0.9&&ipv4", "game.example", AddressFamily::InterNetwork},
      {"10.0.0.9", "game.example", AddressFamily::InterNetwork},
      {"", "game.example", AddressFamily::InterNetwork},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.answer);
    std::string ip;
    // Starts as V6 so that the rows expecting InterNetwork prove the call really sets it.
    AddressFamily family = AddressFamily::InterNetworkV6;
    Networks::IPv6SupportMidleware::ApplyResolverAnswer(k.answer, "game.example", ip, family);
    EXPECT_EQ(ip, k.ip);
    EXPECT_EQ(family, k.family);
  }
  std::string ip;
  AddressFamily family = AddressFamily::InterNetworkV6;
  // Here the name comes back unchanged with the IPv4 family, the same result as an empty resolver
  // answer gives above.
  Networks::IPv6SupportMidleware::getIPType("game.example", "4000", ip, family);
  EXPECT_EQ(ip, "game.example");
  EXPECT_EQ(family, AddressFamily::InterNetwork);
}

}  // namespace

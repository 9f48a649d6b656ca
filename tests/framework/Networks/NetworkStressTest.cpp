// Many connect/send/close cycles on several clients at once, with handlers that close, a server that
// closes connections under them, clients destroyed while connected, and a connect timeout that closes
// while the owner is connecting and closing too. Run under ThreadSanitizer in CI.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <random>
#include <thread>

#include "framework/Networks/HjTcpNetwork.h"
#include "tests/common/TcpTestServer.h"
#include "tests/framework/Networks/NetworkTestSupport.h"

namespace {

using nettest::Bytes;
using nettest::PumpUntil;
using Networks::ESocketError;
using Networks::HjNetworkBase;
using Networks::HjTcpNetwork;
using testing_support::TcpTestServer;

struct Tally {
  int connects = 0;
  int packets = 0;
  int badPackets = 0;
  int unexpected = 0;
};

std::unique_ptr<HjTcpNetwork> MakeClient(int port, std::mt19937& rng, Tally& tally, const Bytes& greeting) {
  auto client = std::make_unique<HjTcpNetwork>(1024, 256);
  client->SetHostPort("127.0.0.1", port);
  client->set_OnConnect([&rng, &tally](HjNetworkBase* sender, std::int32_t result, const std::string&) {
    if (result == ESocketError::NORMAL) {
      ++tally.connects;
      if (rng() % 4 == 0) sender->Close();
    } else if (result != ESocketError::ERROR_6) {
      ++tally.unexpected;
    }
  });
  client->set_OnClosed([&rng, &tally](HjNetworkBase* sender, std::int32_t result, const std::string&) {
    if (result < ESocketError::ERROR_5 || result > ESocketError::ERROR_1) ++tally.unexpected;
    if (result != ESocketError::ERROR_5 && rng() % 2 == 0) sender->Close();
  });
  client->set_ReceivePkgHandle([&tally, &greeting](const CustomDataStruct::ByteArray& bytes) {
    ++tally.packets;
    if (Bytes(bytes.begin(), bytes.end()) != greeting) ++tally.badPackets;
  });
  return client;
}

TEST(NetworkStress, ConcurrentClientsCycleCleanly) {
  TcpTestServer server;
  const Bytes greeting = TcpTestServer::Packet(24, 0x5E);
  server.set_greeting(greeting);
  std::atomic<bool> workersDone{false};

  // The server ends connections under the clients now and then.
  std::thread chaos([&] {
    std::mt19937 rng(7);
    while (!workersDone.load()) {
      const std::size_t n = server.connectionCount();
      if (n > 0) server.CloseConnection(rng() % n);
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
  });

  constexpr int kWorkers = 3;
  constexpr int kCycles = 30;
  Tally tallies[kWorkers];
  std::thread workers[kWorkers];
  for (int w = 0; w < kWorkers; ++w) {
    workers[w] = std::thread([&, w] {
      std::mt19937 rng(100 + w);
      Tally& tally = tallies[w];
      auto client = MakeClient(server.port(), rng, tally, greeting);
      for (int cycle = 0; cycle < kCycles; ++cycle) {
        const int before = tally.connects;
        client->Connect();
        PumpUntil(*client, [&] { return tally.connects > before; });
        for (auto i = static_cast<unsigned>(rng() % 4); i > 0; --i) {
          client->SendMessage(CustomDataStruct::ByteArray::CopyOf(std::span<const std::uint8_t>(greeting)));
        }
        for (auto i = static_cast<unsigned>(rng() % 6); i > 0; --i) {
          client->UpdateNetwork();
          std::this_thread::yield();
        }
        switch (rng() % 4) {
          case 0:
            client->Close();
            break;
          case 1:
            break;  // the next Connect closes this connection first
          case 2:
            client = MakeClient(server.port(), rng, tally, greeting);  // destroyed while connected
            break;
          default:
            client->Dispose();
            break;
        }
        client->UpdateNetwork();
      }
      client->Close();
      client->UpdateNetwork();
      EXPECT_FALSE(client->IsConnect());
      EXPECT_EQ(client->ClientSocket(), nullptr);
    });
  }

  // One client connects where nothing listens and keeps closing and reconnecting for a while,
  // concurrently with the timeout threads of its earlier attempts, then leaves the last attempt alone
  // until its timeout thread reports and closes on its own. (An attempt closed or replaced early
  // reports no timeout, so endless reconnecting could keep the timeout from ever coming.)
  std::thread racer([&] {
    std::mt19937 rng(42);
    HjTcpNetwork client(1024, 256);
    client.set_connectTimeoutMs(50);  // where nothing listens each attempt waits out its time-out
    client.SetHostPort("127.0.0.1", TcpTestServer::UnusedPort());
    std::atomic<int> timeouts{0};
    client.set_OnConnect([&](HjNetworkBase*, std::int32_t result, const std::string&) {
      if (result == ESocketError::ERROR_6) ++timeouts;
    });
    client.set_OnClosed([](HjNetworkBase*, std::int32_t, const std::string&) {});
    client.Connect();
    int racingPumps = 300;
    EXPECT_TRUE(PumpUntil(client, [&] {
      if (racingPumps > 0 && --racingPumps > 0) {
        if (rng() % 8 == 0) client.Connect();
        if (rng() % 16 == 0) client.Close();
      } else if (racingPumps == 0) {
        client.Connect();
        racingPumps = -1;
      }
      return timeouts.load() > 0;
    }));
    EXPECT_FALSE(client.IsConnect());
  });

  for (auto& w : workers) w.join();
  racer.join();
  workersDone.store(true);
  chaos.join();

  for (const Tally& t : tallies) {
    EXPECT_GT(t.connects, 0);
    EXPECT_EQ(t.badPackets, 0);
    EXPECT_EQ(t.unexpected, 0);
  }
}

// A server that greets and hangs up at once: the connection may end before the connect has even
// been reported. Every cycle must still read as connected, then ended, and leave the client closed.
TEST(NetworkStress, ServerThatHangsUpAtOnceEndsEveryConnection) {
  TcpTestServer server;
  const Bytes greeting = TcpTestServer::Packet(8, 0x2A);
  server.set_greeting(greeting);
  server.set_closeAfterGreeting(true);
  const nettest::Event serverClosed{"OnClosed", ESocketError::ERROR_3,
                                    "receive from server 0 bytes,closed it\nObject name: 'DisposeEX'."};
  for (int cycle = 0; cycle < 200; ++cycle) {
    SCOPED_TRACE(cycle);
    HjTcpNetwork client(1024, 1024);
    nettest::Recorder rec;
    rec.Attach(client);
    client.SetHostPort("127.0.0.1", server.port());
    client.Connect();
    // The greeting may be queued while the same call hands out the close: it then comes one call later.
    ASSERT_TRUE(PumpUntil(client, [&] { return rec.events.size() >= 2 && !rec.packets.empty(); }));
    ASSERT_EQ(rec.events, (std::vector<nettest::Event>{nettest::Connected(), serverClosed}));
    ASSERT_FALSE(client.IsConnect());
    EXPECT_EQ(rec.packets, std::vector<Bytes>{greeting});
  }
}

}  // namespace

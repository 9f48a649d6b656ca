// The socket client against peers that try to make it hold unbounded memory: a flood of packets the
// main thread has not yet taken, and a peer that never reads what the client sends.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <thread>

#include "framework/Networks/HjTcpNetwork.h"
#include "tests/common/TcpTestServer.h"
#include "tests/framework/Networks/NetworkTestSupport.h"

namespace {

using nettest::Bytes;
using nettest::Connected;
using nettest::Event;
using nettest::PumpUntil;
using Networks::ESocketError;
using Networks::HjTcpNetwork;
using testing_support::TcpTestServer;

// Accepts one connection on 127.0.0.1 and never reads from it, with a small receive buffer so the
// client's writes back up quickly.
class SilentPeer {
 public:
  SilentPeer() {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int small = 4096;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    ::listen(listenFd_, 1);
    acceptor_ = std::thread([this] { connFd_ = ::accept(listenFd_, nullptr, nullptr); });
  }
  ~SilentPeer() {
    ::shutdown(listenFd_, SHUT_RDWR);
    acceptor_.join();
    if (connFd_ >= 0) ::close(connFd_);
    ::close(listenFd_);
  }
  int port() const { return port_; }

 private:
  int listenFd_ = -1;
  int connFd_ = -1;
  int port_ = 0;
  std::thread acceptor_;
};

bool Connect(HjTcpNetwork& client, nettest::Recorder& rec) {
  client.Connect();
  if (!PumpUntil(client, [&] { return !rec.events.empty(); })) return false;
  const bool ok = rec.events == std::vector<Event>{Connected()};
  rec.events.clear();
  return ok;
}

TEST(HostilePeer, AFloodPastTheReceiveQueueLimitEndsTheConnectionAfterDeliveringWhatFit) {
  TcpTestServer server;
  nettest::Recorder rec;
  HjTcpNetwork client(1024, 4096);
  rec.Attach(client);
  client.set_maxReceiveQueueBytes(10000);
  client.SetHostPort("127.0.0.1", server.port());
  ASSERT_TRUE(Connect(client, rec));

  // 100 packets of 1000 bytes while the main thread takes none: ten fit the queue.
  const Bytes packet = TcpTestServer::Packet(1000, 0x5A);
  Bytes flood;
  for (int i = 0; i < 100; ++i) flood.insert(flood.end(), packet.begin(), packet.end());
  ASSERT_TRUE(server.WaitForConnections(1));
  // The client may end the connection while the flood is still being written, so the send can fail.
  (void)server.Send(0, flood);
  const auto deadline = std::chrono::steady_clock::now() + nettest::kBound;
  while (client.IsConnect() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  ASSERT_FALSE(client.IsConnect());

  ASSERT_TRUE(PumpUntil(client, [&] { return !rec.events.empty(); }));
  EXPECT_EQ(rec.packets, std::vector<Bytes>(10, packet));
  EXPECT_EQ(rec.events,
            (std::vector<Event>{{"OnClosed", ESocketError::ERROR_4,
                                 "receive queue full: more than 10000 bytes of packets wait for delivery"}}));
}

TEST(HostilePeer, APeerThatNeverReadsEndsTheConnectionAtTheSendQueueLimit) {
  SilentPeer peer;
  nettest::Recorder rec;
  HjTcpNetwork client(1024, 4096);
  rec.Attach(client);
  client.set_maxSendQueueBytes(1 << 20);
  client.SetHostPort("127.0.0.1", peer.port());
  ASSERT_TRUE(Connect(client, rec));

  const Bytes message(64 * 1024, 0x42);
  // Far more than the socket buffers and the queue hold together; the client must give up first.
  for (int i = 0; i < 4000 && rec.events.empty(); ++i) {
    client.SendMessage(CustomDataStruct::ByteArray::CopyOf(std::span<const std::uint8_t>(message)));
    client.UpdateNetwork();
  }
  EXPECT_EQ(rec.events, (std::vector<Event>{{"OnClosed", ESocketError::ERROR_4,
                                             "send queue full: more than 1048576 bytes wait to be sent"}}));
  EXPECT_FALSE(client.IsConnect());
}

}  // namespace

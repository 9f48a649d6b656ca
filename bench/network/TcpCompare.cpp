// Side-by-side receive throughput of the socket client and of a minimal reference client.
//
// A server thread on 127.0.0.1 streams N64 packets of 64 bytes, then N4K packets of 4 KiB, to each
// client in turn: (a) HjTcpNetwork with a counting packet handler and UpdateNetwork in a tight loop;
// (b) one thread, blocking reads, the same length framing, no pools and no queues. Also counts heap
// allocations (operator new is replaced below) per received packet and per send in steady state.
// Usage: bench_tcp_compare [packets64 [packets4k]]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "framework/Common/CustomDataStruct/StreamBufferPool.h"
#include "framework/Networks/HjTcpNetwork.h"

// ---- allocation counting --------------------------------------------------------------------------
namespace {
std::atomic<std::uint64_t> g_allocations{0};
}  // namespace

void* operator new(std::size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kReceiveBuffer = 65536;
// The paced phases: a few 64-byte messages per frame, the way a game sends.
constexpr int kBatches = 20000, kPerBatch = 5, kWarmBatches = 2000;
constexpr std::uint64_t kSendOnlyBytes = std::uint64_t{kBatches} * kPerBatch * 64;

// ---- the streaming server --------------------------------------------------------------------------
class StreamServer {
 public:
  StreamServer(std::uint64_t count64, std::uint64_t count4k) : count64_(count64), count4k_(count4k) {
    listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listen_, 4) != 0) {
      std::perror("bind/listen");
      std::exit(1);
    }
    socklen_t len = sizeof addr;
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~StreamServer() {
    thread_.join();
    ::close(listen_);
  }
  int port() const { return port_; }
  // Bytes the server has read from the client (the send measurement).
  std::uint64_t received() const { return received_.load(); }

 private:
  static std::vector<std::uint8_t> Chunk(std::size_t packetSize, std::size_t packets) {
    std::vector<std::uint8_t> out(packetSize * packets, 0x5A);
    for (std::size_t i = 0; i < packets; ++i) {
      std::uint8_t* p = out.data() + i * packetSize;
      p[0] = static_cast<std::uint8_t>(packetSize >> 24);
      p[1] = static_cast<std::uint8_t>(packetSize >> 16);
      p[2] = static_cast<std::uint8_t>(packetSize >> 8);
      p[3] = static_cast<std::uint8_t>(packetSize);
    }
    return out;
  }
  static void Stream(int fd, std::size_t packetSize, std::uint64_t count) {
    const std::size_t perChunk = 1024;
    const std::vector<std::uint8_t> chunk = Chunk(packetSize, perChunk);
    for (std::uint64_t sent = 0; sent < count;) {
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(perChunk, count - sent));
      const std::uint8_t* p = chunk.data();
      std::size_t left = n * packetSize;
      while (left > 0) {
        const ssize_t w = ::send(fd, p, left, MSG_NOSIGNAL);
        if (w <= 0) return;
        p += w;
        left -= static_cast<std::size_t>(w);
      }
      sent += n;
    }
  }
  // Two connections: the first gets the stream and then has its sends counted; the second (the
  // reference client) gets the stream only.
  void Serve() {
    for (int client = 0; client < 2; ++client) {
      const int fd = ::accept(listen_, nullptr, nullptr);
      if (fd < 0) return;
      Stream(fd, 64, count64_);
      Stream(fd, 4096, count4k_);
      if (client == 0) {
        // Counts the send-only phase, then echoes every byte back (the paced round-trip phase).
        std::uint8_t buf[65536];
        std::uint64_t total = 0;
        for (;;) {
          const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
          if (n <= 0) break;
          const std::uint64_t before = total;
          total += static_cast<std::uint64_t>(n);
          received_.store(total);
          if (total > kSendOnlyBytes) {
            const std::size_t skip = before >= kSendOnlyBytes ? 0 : static_cast<std::size_t>(kSendOnlyBytes - before);
            const std::uint8_t* p = buf + skip;
            std::size_t left = static_cast<std::size_t>(n) - skip;
            while (left > 0) {
              const ssize_t w = ::send(fd, p, left, MSG_NOSIGNAL);
              if (w <= 0) break;
              p += w;
              left -= static_cast<std::size_t>(w);
            }
          }
        }
      } else {
        ::shutdown(fd, SHUT_WR);
        std::uint8_t buf[256];
        while (::recv(fd, buf, sizeof buf, 0) > 0) {
        }
      }
      ::close(fd);
    }
  }

  std::uint64_t count64_, count4k_;
  int listen_ = -1;
  int port_ = 0;
  std::atomic<std::uint64_t> received_{0};
  std::thread thread_;
};

struct Phase {
  double seconds = 0;
  std::uint64_t packets = 0;
  std::uint64_t bytes = 0;
};

struct Result {
  Phase small, large;
  double allocationsPerPacket = -1;
  double allocationsPerSend = -1;
  double allocationsPerRoundTrip = -1;
};

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// ---- (a) the socket client -------------------------------------------------------------------------
Result RunOurs(StreamServer& server, std::uint64_t count64, std::uint64_t count4k) {
  Result r;
  Networks::HjTcpNetwork client(kReceiveBuffer, kReceiveBuffer);
  std::uint64_t packets = 0, bytes = 0;
  std::uint64_t allocAtWarm = 0, allocAtSteadyEnd = 0;
  const std::uint64_t warm = count64 / 5, steadyEnd = count64 - count64 / 5;
  client.set_ReceivePkgHandle([&](const CustomDataStruct::ByteArray& packet) {
    ++packets;
    bytes += packet.size();
    if (packets == warm) allocAtWarm = g_allocations.load();
    if (packets == steadyEnd) allocAtSteadyEnd = g_allocations.load();
  });
  std::atomic<bool> connected{false};
  client.set_OnConnect([&](Networks::HjNetworkBase*, std::int32_t result, const std::string&) {
    if (result == Networks::ESocketError::NORMAL) connected = true;
  });
  client.SetHostPort("127.0.0.1", server.port());
  client.Connect();
  while (!connected) client.UpdateNetwork();
  const Clock::time_point start = Clock::now();
  while (packets < count64) client.UpdateNetwork();
  const Clock::time_point mid = Clock::now();
  const std::uint64_t bytes64 = bytes;
  while (packets < count64 + count4k) client.UpdateNetwork();
  const Clock::time_point end = Clock::now();
  r.small = {Seconds(mid - start), count64, bytes64};
  r.large = {Seconds(end - mid), count4k, bytes - bytes64};
  if (steadyEnd > warm) r.allocationsPerPacket = double(allocAtSteadyEnd - allocAtWarm) / double(steadyEnd - warm);

  // Paced sends: each batch waits until the server has it, so the measurement sees the steady state
  // rather than a growing queue. Then the same with the server echoing every message back.
  auto sendBatch = [&client] {
    for (int i = 0; i < kPerBatch; ++i) {
      CustomDataStruct::ByteArray msg = CustomDataStruct::StreamBufferPool::GetBuffer(64);
      msg[3] = 64;
      client.SendMessage(std::move(msg));
    }
  };
  std::uint64_t expected = 0, allocBefore = 0;
  for (int b = 0; b < kBatches; ++b) {
    if (b == kWarmBatches) allocBefore = g_allocations.load();
    sendBatch();
    expected += kPerBatch * 64;
    while (server.received() < expected) client.UpdateNetwork();
  }
  r.allocationsPerSend = double(g_allocations.load() - allocBefore) / double((kBatches - kWarmBatches) * kPerBatch);
  for (int b = 0; b < kBatches; ++b) {
    if (b == kWarmBatches) allocBefore = g_allocations.load();
    const std::uint64_t want = packets + kPerBatch;
    sendBatch();
    while (packets < want) client.UpdateNetwork();
  }
  r.allocationsPerRoundTrip =
      double(g_allocations.load() - allocBefore) / double((kBatches - kWarmBatches) * kPerBatch);
  client.Close();
  return r;
}

// ---- (b) the reference client ----------------------------------------------------------------------
Result RunReference(StreamServer& server, std::uint64_t count64, std::uint64_t count4k) {
  Result r;
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<std::uint16_t>(server.port()));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    std::perror("connect");
    std::exit(1);
  }
  std::vector<std::uint8_t> buffer(kReceiveBuffer);
  std::size_t fill = 0;
  std::uint64_t packets = 0, bytes = 0, bytes64 = 0;
  Clock::time_point mid{};
  const Clock::time_point start = Clock::now();
  while (packets < count64 + count4k) {
    const ssize_t n = ::recv(fd, buffer.data() + fill, buffer.size() - fill, 0);
    if (n <= 0) break;
    fill += static_cast<std::size_t>(n);
    std::size_t at = 0;
    while (fill - at >= 4) {
      const std::uint8_t* p = buffer.data() + at;
      const std::uint32_t length = (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
      if (length < 4 || at + length > fill) break;
      ++packets;
      bytes += length;
      at += length;
      if (packets == count64) {
        mid = Clock::now();
        bytes64 = bytes;
      }
    }
    std::memmove(buffer.data(), buffer.data() + at, fill - at);
    fill -= at;
  }
  const Clock::time_point end = Clock::now();
  ::close(fd);
  r.small = {Seconds(mid - start), count64, bytes64};
  r.large = {Seconds(end - mid), count4k, bytes - bytes64};
  return r;
}

void Print(const char* who, const char* what, const Phase& p) {
  std::printf("tcp %-9s %-14s %12.0f packets/s %9.1f MB/s  (%llu packets in %.3f s)\n", who, what,
              p.packets / p.seconds, p.bytes / p.seconds / 1e6, static_cast<unsigned long long>(p.packets), p.seconds);
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t count64 = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
  const std::uint64_t count4k = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 100000;
  StreamServer server(count64, count4k);
  const Result ours = RunOurs(server, count64, count4k);
  const Result reference = RunReference(server, count64, count4k);
  Print("ours", "64-byte", ours.small);
  Print("reference", "64-byte", reference.small);
  Print("ours", "4-KiB", ours.large);
  Print("reference", "4-KiB", reference.large);
  std::printf("tcp: heap allocations per received packet, 64-byte flood (steady state): %.4f\n", ours.allocationsPerPacket);
  std::printf("tcp: heap allocations per send, paced (steady state): %.4f\n", ours.allocationsPerSend);
  std::printf("tcp: heap allocations per echoed round trip (one send, one received packet), paced: %.4f\n",
              ours.allocationsPerRoundTrip);
  std::printf("tcp: ratio %.3f\n", (ours.small.packets / ours.small.seconds) / (reference.small.packets / reference.small.seconds));
  return 0;
}

// Side-by-side receive throughput of the socket client and of a minimal reference client.
//
// A server thread on 127.0.0.1 streams N64 packets of 64 bytes, then N4K packets of 4 KiB, to each
// client in turn: (a) HjTcpNetwork with a counting packet handler and UpdateNetwork in a tight loop;
// (b) the reference: one thread, blocking reads, the same length framing, no pools and no queues;
// (c) the reference again, copying each packet into an array of its own taken from a free list and
// zeroed when given back, as the socket client's pool does, but on one thread: what (a) costs beyond
// (c) is the hand-over between the receive thread and the main thread. The ratio line compares (a)
// with (b). Also counts heap allocations per received packet and per send in steady state.
// Usage: bench_tcp_compare [packets64 [packets4k [--receive-only]]]; --receive-only skips the paced
// send phases (for profiling the receive path).
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "bench/common/CountingNew.h"
#include "framework/Common/CustomDataStruct/StreamBufferPool.h"
#include "framework/Networks/HjTcpNetwork.h"

namespace {

using Clock = std::chrono::steady_clock;

std::uint64_t Allocations() { return static_cast<std::uint64_t>(bench::allocations.load()); }

// ---- thread placement ------------------------------------------------------------------------------
// With at least three CPUs allowed (taskset), each busy thread gets one of the first three to itself:
// the server, the main thread (the pumping loop and the reference clients) and the socket client's
// workers. Left to the scheduler, the threads trade places during a run and the figures swing by 2x.
std::vector<int> g_cpus;

void PinThread(pid_t tid, std::size_t slot) {
  if (g_cpus.size() < 3) return;
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(g_cpus[slot], &set);
  ::sched_setaffinity(tid, sizeof set, &set);
}

pid_t ThisThread() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

// CPU time the kernel has counted for one thread of this process.
double ThreadCpuSeconds(pid_t tid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/task/%d/schedstat", static_cast<int>(tid));
  FILE* f = std::fopen(path, "r");
  if (!f) return 0;
  unsigned long long ns = 0;
  if (std::fscanf(f, "%llu", &ns) != 1) ns = 0;
  std::fclose(f);
  return double(ns) / 1e9;
}

// Every thread of the process but the two given (the socket client's workers).
std::vector<pid_t> OtherThreads(pid_t mainTid, pid_t serverTid) {
  std::vector<pid_t> tids;
  DIR* dir = ::opendir("/proc/self/task");
  if (!dir) return tids;
  while (const dirent* entry = ::readdir(dir)) {
    const pid_t tid = static_cast<pid_t>(std::atoi(entry->d_name));
    if (tid > 0 && tid != mainTid && tid != serverTid) tids.push_back(tid);
  }
  ::closedir(dir);
  return tids;
}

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
    thread_ = std::thread([this] {
      tid_.store(ThisThread());
      PinThread(tid_.load(), 0);
      Serve();
    });
  }
  ~StreamServer() {
    thread_.join();
    ::close(listen_);
  }
  int port() const { return port_; }
  pid_t tid() const {
    while (tid_.load() == 0) std::this_thread::yield();
    return tid_.load();
  }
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
  // Three connections: the first (the socket client) gets the stream and then has its sends counted;
  // the other two (the reference clients) get the stream only.
  void Serve() {
    for (int client = 0; client < 3; ++client) {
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
  std::atomic<pid_t> tid_{0};
  std::thread thread_;
};

struct Phase {
  double seconds = 0;
  std::uint64_t packets = 0;
  std::uint64_t bytes = 0;
  // CPU time of the thread that reads the socket (the socket client's workers, or the reference
  // client): unlike the wall time, it does not count waiting for the other threads.
  double readerCpuSeconds = 0;
};

struct Result {
  Phase small, large;
  double allocationsPerPacket = -1;
  double allocationsPerSend = -1;
  double allocationsPerRoundTrip = -1;
};

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// ---- (a) the socket client -------------------------------------------------------------------------
Result RunOurs(StreamServer& server, std::uint64_t count64, std::uint64_t count4k, bool receiveOnly) {
  Result r;
  Networks::HjTcpNetwork client(kReceiveBuffer, kReceiveBuffer);
  std::uint64_t packets = 0, bytes = 0;
  std::uint64_t allocAtWarm = 0, allocAtSteadyEnd = 0;
  const std::uint64_t warm = count64 / 5, steadyEnd = count64 - count64 / 5;
  client.set_ReceivePkgHandle([&](const CustomDataStruct::ByteArray& packet) {
    ++packets;
    bytes += packet.size();
    if (packets == warm) allocAtWarm = Allocations();
    if (packets == steadyEnd) allocAtSteadyEnd = Allocations();
  });
  std::atomic<bool> connected{false};
  client.set_OnConnect([&](Networks::HjNetworkBase*, std::int32_t result, const std::string&) {
    if (result == Networks::ESocketError::NORMAL) connected = true;
  });
  client.SetHostPort("127.0.0.1", server.port());
  client.Connect();
  // The first packet shows that the receive thread runs, so the workers are all there to be found.
  while (!connected || packets == 0) client.UpdateNetwork();
  const std::uint64_t first = std::min(packets, count64), bytesAtFirst = bytes;
  const std::vector<pid_t> workers = OtherThreads(ThisThread(), server.tid());
  for (const pid_t tid : workers) PinThread(tid, 2);
  auto workersCpu = [&workers] {
    double total = 0;
    for (const pid_t tid : workers) total += ThreadCpuSeconds(tid);
    return total;
  };
  const double cpuStart = workersCpu();
  const Clock::time_point start = Clock::now();
  while (packets < count64) client.UpdateNetwork();
  const Clock::time_point mid = Clock::now();
  const double cpuMid = workersCpu();
  const std::uint64_t bytes64 = bytes;
  while (packets < count64 + count4k) client.UpdateNetwork();
  const Clock::time_point end = Clock::now();
  const double cpuEnd = workersCpu();
  r.small = {Seconds(mid - start), count64 - first, bytes64 - bytesAtFirst, cpuMid - cpuStart};
  r.large = {Seconds(end - mid), count4k, bytes - bytes64, cpuEnd - cpuMid};
  if (steadyEnd > warm) r.allocationsPerPacket = double(allocAtSteadyEnd - allocAtWarm) / double(steadyEnd - warm);
  if (receiveOnly) {
    client.Close();
    return r;
  }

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
    if (b == kWarmBatches) allocBefore = Allocations();
    sendBatch();
    expected += kPerBatch * 64;
    while (server.received() < expected) client.UpdateNetwork();
  }
  r.allocationsPerSend = double(Allocations() - allocBefore) / double((kBatches - kWarmBatches) * kPerBatch);
  for (int b = 0; b < kBatches; ++b) {
    if (b == kWarmBatches) allocBefore = Allocations();
    const std::uint64_t want = packets + kPerBatch;
    sendBatch();
    while (packets < want) client.UpdateNetwork();
  }
  r.allocationsPerRoundTrip =
      double(Allocations() - allocBefore) / double((kBatches - kWarmBatches) * kPerBatch);
  client.Close();
  return r;
}

// ---- (b) and (c) the reference clients ------------------------------------------------------------
// Arrays of exact length, reused and zeroed when given back: the copy and the zeroing the socket
// client's pool does per packet, on one thread and without a lock.
class FreeLists {
 public:
  std::vector<std::uint8_t> Take(std::size_t length) {
    std::vector<std::vector<std::uint8_t>>& list = List(length);
    if (list.empty()) return std::vector<std::uint8_t>(length);
    std::vector<std::uint8_t> a = std::move(list.back());
    list.pop_back();
    return a;
  }
  void Give(std::vector<std::uint8_t> a) {
    std::memset(a.data(), 0, a.size());
    List(a.size()).push_back(std::move(a));
  }

 private:
  // The list of the last length asked for is kept at hand: a stream mostly repeats a few lengths.
  std::vector<std::vector<std::uint8_t>>& List(std::size_t length) {
    if (length != lastLength_ || last_ == nullptr) {
      lastLength_ = length;
      last_ = &lists_[length];
    }
    return *last_;
  }

  std::unordered_map<std::size_t, std::vector<std::vector<std::uint8_t>>> lists_;
  std::size_t lastLength_ = 0;
  std::vector<std::vector<std::uint8_t>>* last_ = nullptr;
};

Result RunReference(StreamServer& server, std::uint64_t count64, std::uint64_t count4k, bool copy) {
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
  FreeLists arrays;
  std::size_t fill = 0;
  std::uint64_t packets = 0, bytes = 0, bytes64 = 0;
  Clock::time_point mid{};
  double cpuMid = 0;
  const double cpuStart = ThreadCpuSeconds(ThisThread());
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
      if (copy) {
        std::vector<std::uint8_t> packet = arrays.Take(length);
        std::memcpy(packet.data(), p, length);
        bytes += packet.size();
        arrays.Give(std::move(packet));
      } else {
        bytes += length;
      }
      ++packets;
      at += length;
      if (packets == count64) {
        mid = Clock::now();
        cpuMid = ThreadCpuSeconds(ThisThread());
        bytes64 = bytes;
      }
    }
    std::memmove(buffer.data(), buffer.data() + at, fill - at);
    fill -= at;
  }
  const Clock::time_point end = Clock::now();
  const double cpuEnd = ThreadCpuSeconds(ThisThread());
  ::close(fd);
  r.small = {Seconds(mid - start), count64, bytes64, cpuMid - cpuStart};
  r.large = {Seconds(end - mid), count4k, bytes - bytes64, cpuEnd - cpuMid};
  return r;
}

void Print(const char* who, const char* what, const Phase& p) {
  std::printf("tcp %-9s %-14s %12.0f packets/s %9.1f MB/s  (%llu packets in %.3f s; reading thread %.1f ns CPU per packet)\n",
              who, what, double(p.packets) / p.seconds, double(p.bytes) / p.seconds / 1e6, static_cast<unsigned long long>(p.packets),
              p.seconds, p.readerCpuSeconds * 1e9 / double(p.packets));
}

// A packet count: a positive decimal number, or 0 when the text is none.
std::uint64_t CountArg(const char* text) {
  char* end = nullptr;
  const std::uint64_t n = std::strtoull(text, &end, 10);
  return *text >= '0' && *text <= '9' && *end == '\0' ? n : 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t count64 = argc > 1 ? CountArg(argv[1]) : 1000000;
  const std::uint64_t count4k = argc > 2 ? CountArg(argv[2]) : 100000;
  const bool receiveOnly = argc > 3 && std::strcmp(argv[3], "--receive-only") == 0;
  if (count64 == 0 || count4k == 0 || argc > 4 || (argc > 3 && !receiveOnly)) {
    std::fprintf(stderr, "usage: bench_tcp_compare [packets64 [packets4k [--receive-only]]] (counts above 0)\n");
    return 2;
  }
  cpu_set_t allowed;
  if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    for (int cpu = 0; cpu < CPU_SETSIZE && g_cpus.size() < 3; ++cpu) {
      if (CPU_ISSET(cpu, &allowed)) g_cpus.push_back(cpu);
    }
  }
  if (g_cpus.size() == 3) {
    std::printf("tcp: server on cpu %d, main thread on cpu %d, socket client workers on cpu %d\n", g_cpus[0], g_cpus[1],
                g_cpus[2]);
  }
  PinThread(ThisThread(), 1);
  StreamServer server(count64, count4k);
  const Result ours = RunOurs(server, count64, count4k, receiveOnly);
  const Result reference = RunReference(server, count64, count4k, false);
  const Result copying = RunReference(server, count64, count4k, true);
  Print("ours", "64-byte", ours.small);
  Print("reference", "64-byte", reference.small);
  Print("ref+copy", "64-byte", copying.small);
  Print("ours", "4-KiB", ours.large);
  Print("reference", "4-KiB", reference.large);
  Print("ref+copy", "4-KiB", copying.large);
  std::printf("tcp: heap allocations per received packet, 64-byte flood (steady state): %.4f\n", ours.allocationsPerPacket);
  if (!receiveOnly) {
    std::printf("tcp: heap allocations per send, paced (steady state): %.4f\n", ours.allocationsPerSend);
    std::printf("tcp: heap allocations per echoed round trip (one send, one received packet), paced: %.4f\n",
                ours.allocationsPerRoundTrip);
  }
  std::printf("tcp: ratio 4-KiB %.3f\n", (double(ours.large.packets) / ours.large.seconds) / (double(reference.large.packets) / reference.large.seconds));
  std::printf("tcp: ratio %.3f\n", (double(ours.small.packets) / ours.small.seconds) / (double(reference.small.packets) / reference.small.seconds));
  return 0;
}

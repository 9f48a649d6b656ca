// Side-by-side receive throughput of the socket client and of a minimal reference client.
//
// A server thread on 127.0.0.1 streams N64 packets of 64 bytes, then N4K packets of 4 KiB, to each
// client in turn: (a) HjTcpNetwork with a counting packet handler and UpdateNetwork in a tight loop;
// (b) the reference: one thread, blocking reads, the same length framing, no pools and no queues;
// (c) the reference again, copying each packet into an array of its own that it reuses, as the
// socket client does, but on one thread: what (a) costs beyond (c) is the hand-over between the
// receive thread and the main thread. The rounds are interleaved (the order of the clients turns with
// the round); the figures are medians over the rounds, and the ratio lines, (a) over (b), give the
// spread of the rounds' ratios; the last line is "tcp: ratio R (min-max)" for the 64-byte stream.
// Also counts heap allocations per received packet and per send in steady state. A connection that
// ends before its packets are in stops the run with a message (status 1).
// Usage: bench_tcp_compare [packets64 [packets4k]] [--rounds=N] [--receive-only]; --receive-only
// skips the paced send phases (for profiling the receive path).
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
#include <cerrno>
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
// Each busy thread gets a CPU of its own: the server, the main thread (the pumping loop and the
// reference clients) and the socket client's workers. Left to the scheduler, the threads trade places
// during a run and the figures swing by 2x. The CPUs are chosen among those the process may use
// (taskset) and that are free now, the least busy first, so two runs at once do not share a core;
// with fewer than three free, nothing is pinned and the bench says so.
std::vector<int> g_cpus;

void PinThread(pid_t tid, std::size_t slot) {
  if (g_cpus.size() < 3) return;
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(g_cpus[slot], &set);
  ::sched_setaffinity(tid, sizeof set, &set);
}

pid_t ThisThread() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

// Busy and total jiffies of every CPU, from /proc/stat.
std::unordered_map<int, std::pair<double, double>> CpuTimes() {
  std::unordered_map<int, std::pair<double, double>> times;
  FILE* f = std::fopen("/proc/stat", "r");
  if (!f) return times;
  char line[512];
  while (std::fgets(line, sizeof line, f)) {
    int cpu = -1;
    unsigned long long v[8] = {};
    if (std::sscanf(line, "cpu%d %llu %llu %llu %llu %llu %llu %llu %llu", &cpu, &v[0], &v[1], &v[2], &v[3], &v[4],
                    &v[5], &v[6], &v[7]) < 5) {
      continue;
    }
    double total = 0;
    for (unsigned long long x : v) total += double(x);
    times[cpu] = {total - double(v[3]) - double(v[4]), total};  // idle and iowait are not busy
  }
  std::fclose(f);
  return times;
}

// Picks three CPUs for the busy threads (see above) and says what it did.
void ChooseCpus() {
  cpu_set_t allowed;
  if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
  std::vector<int> cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &allowed)) cpus.push_back(cpu);
  const auto before = CpuTimes();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const auto after = CpuTimes();
  std::vector<std::pair<double, int>> free;  // (busy share, cpu)
  for (const int cpu : cpus) {
    const auto a = before.find(cpu), b = after.find(cpu);
    if (a == before.end() || b == after.end() || b->second.second <= a->second.second) continue;
    const double busy = (b->second.first - a->second.first) / (b->second.second - a->second.second);
    if (busy < 0.5) free.emplace_back(busy, cpu);
  }
  std::sort(free.begin(), free.end());
  if (free.size() < 3) {
    std::printf(
        "tcp: %zu of the %zu CPUs this process may use are free (under half busy), 3 are wanted: the "
        "scheduler places the threads, and the figures swing more\n",
        free.size(), cpus.size());
    return;
  }
  for (std::size_t i = 0; i < 3; ++i) g_cpus.push_back(free[i].second);
  std::printf("tcp: server on cpu %d, main thread on cpu %d, socket client workers on cpu %d (%zu of %zu CPUs free)\n",
              g_cpus[0], g_cpus[1], g_cpus[2], free.size(), cpus.size());
}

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

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "compare-tcp: %s\n", what.c_str());
  std::exit(1);
}

void NoDelay(int fd) {
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

constexpr int kReceiveBuffer = 65536;
// The paced phases: a few 64-byte messages per frame, the way a game sends.
constexpr int kBatches = 20000, kPerBatch = 5, kWarmBatches = 2000;
constexpr std::uint64_t kSendOnlyBytes = std::uint64_t{kBatches} * kPerBatch * 64;

// ---- the streaming server --------------------------------------------------------------------------
class StreamServer {
 public:
  // Serves `streamed` connections with the stream, then `paced` more without it.
  StreamServer(std::uint64_t count64, std::uint64_t count4k, int streamed, int paced)
      : count64_(count64), count4k_(count4k), streamed_(streamed), paced_(paced) {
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
  // One connection at a time: the stream (unless it is a paced one), then every byte the client sends
  // is counted, and what comes after the send-only phase is echoed (the paced round trips), until the
  // client closes. Both ends set TCP_NODELAY, as the socket client does, so a small echo goes out at
  // once instead of waiting for the delayed acknowledgement of the one before.
  void Serve() {
    for (int client = 0; client < streamed_ + paced_; ++client) {
      const int fd = ::accept(listen_, nullptr, nullptr);
      if (fd < 0) return;
      NoDelay(fd);
      received_.store(0);
      if (client < streamed_) {
        Stream(fd, 64, count64_);
        Stream(fd, 4096, count4k_);
      }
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
      ::close(fd);
    }
  }

  std::uint64_t count64_, count4k_;
  int streamed_, paced_;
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
// A connected socket client whose end (a close or an error) is noted, so no loop waits for packets
// that can no longer come.
struct OurClient {
  Networks::HjTcpNetwork client{kReceiveBuffer, kReceiveBuffer};
  std::uint64_t packets = 0, bytes = 0;
  bool ended = false;
  std::string why;

  explicit OurClient(const StreamServer& server) {
    auto end = [this](Networks::HjNetworkBase*, std::int32_t result, const std::string& msg) {
      if (result == Networks::ESocketError::NORMAL) return;
      ended = true;
      why = "error " + std::to_string(result) + ": " + msg;
    };
    client.set_OnConnect(end);
    client.set_OnClosed(end);
    client.SetHostPort("127.0.0.1", server.port());
    client.Connect();
  }
  // Pumps until `done` holds; fails the run when the connection ends first.
  template <class Done>
  void PumpUntil(Done done, const char* what) {
    while (!done()) {
      client.UpdateNetwork();
      if (ended && !done()) {
        Fail(std::string("the socket client's connection ended during ") + what + " after " + std::to_string(packets) +
             " packets (" + why + ")");
      }
    }
  }
};

Result RunOurs(const StreamServer& server, std::uint64_t count64, std::uint64_t count4k) {
  Result r;
  OurClient ours(server);
  std::uint64_t allocAtWarm = 0, allocAtSteadyEnd = 0;
  const std::uint64_t warm = count64 / 5, steadyEnd = count64 - count64 / 5;
  ours.client.set_ReceivePkgHandle([&](const CustomDataStruct::ByteArray& packet) {
    ++ours.packets;
    ours.bytes += packet.size();
    if (ours.packets == warm) allocAtWarm = Allocations();
    if (ours.packets == steadyEnd) allocAtSteadyEnd = Allocations();
  });
  // The first packet shows that the receive thread runs, so the workers are all there to be found.
  ours.PumpUntil([&] { return ours.packets > 0; }, "the connect");
  const std::uint64_t first = std::min(ours.packets, count64), bytesAtFirst = ours.bytes;
  const std::vector<pid_t> workers = OtherThreads(ThisThread(), server.tid());
  for (const pid_t tid : workers) PinThread(tid, 2);
  auto workersCpu = [&workers] {
    double total = 0;
    for (const pid_t tid : workers) total += ThreadCpuSeconds(tid);
    return total;
  };
  const double cpuStart = workersCpu();
  const Clock::time_point start = Clock::now();
  ours.PumpUntil([&] { return ours.packets >= count64; }, "the 64-byte stream");
  const Clock::time_point mid = Clock::now();
  const double cpuMid = workersCpu();
  const std::uint64_t bytes64 = ours.bytes;
  ours.PumpUntil([&] { return ours.packets >= count64 + count4k; }, "the 4-KiB stream");
  const Clock::time_point end = Clock::now();
  const double cpuEnd = workersCpu();
  r.small = {Seconds(mid - start), count64 - first, bytes64 - bytesAtFirst, cpuMid - cpuStart};
  r.large = {Seconds(end - mid), count4k, ours.bytes - bytes64, cpuEnd - cpuMid};
  if (steadyEnd > warm) r.allocationsPerPacket = double(allocAtSteadyEnd - allocAtWarm) / double(steadyEnd - warm);
  ours.client.Close();
  return r;
}

// Paced sends: each batch waits until the server has it, so the measurement sees the steady state
// rather than a growing queue. Then the same with the server echoing every message back.
void RunOursPaced(const StreamServer& server, Result& r) {
  OurClient ours(server);
  ours.client.set_ReceivePkgHandle([&](const CustomDataStruct::ByteArray&) { ++ours.packets; });
  std::atomic<bool> connected{false};
  ours.client.set_OnConnect([&](Networks::HjNetworkBase*, std::int32_t result, const std::string& msg) {
    if (result == Networks::ESocketError::NORMAL) {
      connected = true;
    } else {
      ours.ended = true;
      ours.why = msg;
    }
  });
  ours.PumpUntil([&] { return connected.load(); }, "the connect");
  auto sendBatch = [&ours] {
    for (int i = 0; i < kPerBatch; ++i) {
      CustomDataStruct::ByteArray msg = CustomDataStruct::StreamBufferPool::GetBuffer(64);
      msg[3] = 64;
      ours.client.SendMessage(std::move(msg));
    }
  };
  std::uint64_t expected = 0, allocBefore = 0;
  for (int b = 0; b < kBatches; ++b) {
    if (b == kWarmBatches) allocBefore = Allocations();
    sendBatch();
    expected += kPerBatch * 64;
    ours.PumpUntil([&] { return server.received() >= expected; }, "the paced sends");
  }
  r.allocationsPerSend = double(Allocations() - allocBefore) / double((kBatches - kWarmBatches) * kPerBatch);
  for (int b = 0; b < kBatches; ++b) {
    if (b == kWarmBatches) allocBefore = Allocations();
    const std::uint64_t want = ours.packets + kPerBatch;
    sendBatch();
    ours.PumpUntil([&] { return ours.packets >= want; }, "the paced round trips");
  }
  r.allocationsPerRoundTrip = double(Allocations() - allocBefore) / double((kBatches - kWarmBatches) * kPerBatch);
  ours.client.Close();
}

// ---- (b) and (c) the reference clients ------------------------------------------------------------
// Arrays of exact length, reused: the copy the socket client does per packet, on one thread and
// without a lock.
class FreeLists {
 public:
  std::vector<std::uint8_t> Take(std::size_t length) {
    std::vector<std::vector<std::uint8_t>>& list = List(length);
    if (list.empty()) return std::vector<std::uint8_t>(length);
    std::vector<std::uint8_t> a = std::move(list.back());
    list.pop_back();
    return a;
  }
  void Give(std::vector<std::uint8_t> a) { List(a.size()).push_back(std::move(a)); }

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

Result RunReference(const StreamServer& server, std::uint64_t count64, std::uint64_t count4k, bool copy) {
  Result r;
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  NoDelay(fd);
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
    if (n <= 0) {
      Fail(std::string("the reference client's connection ended after ") + std::to_string(packets) + " packets (" +
           (n == 0 ? "closed by the server" : std::strerror(errno)) + ")");
    }
    fill += static_cast<std::size_t>(n);
    std::size_t at = 0;
    while (fill - at >= 4) {
      const std::uint8_t* p = buffer.data() + at;
      const std::uint32_t length =
          (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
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

double Rate(const Phase& p) { return double(p.packets) / p.seconds; }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Medians over the rounds of one client's phase.
void Print(const char* who, const char* what, const std::vector<Result>& rounds, Phase Result::*phase) {
  std::vector<double> rate, mbps, cpu;
  for (const Result& r : rounds) {
    const Phase& p = r.*phase;
    rate.push_back(Rate(p));
    mbps.push_back(double(p.bytes) / p.seconds / 1e6);
    cpu.push_back(p.readerCpuSeconds * 1e9 / double(p.packets));
  }
  std::printf("tcp %-9s %-8s %12.0f packets/s %9.1f MB/s  (reading thread %.1f ns CPU per packet)\n", who, what,
              Median(rate), Median(mbps), Median(cpu));
}

// The median of ours over reference, and the spread of the ratios of the rounds.
void PrintRatio(const char* label, const std::vector<Result>& ours, const std::vector<Result>& reference,
                Phase Result::*phase) {
  std::vector<double> mine, theirs, ratios;
  for (std::size_t i = 0; i < ours.size(); ++i) {
    mine.push_back(Rate(ours[i].*phase));
    theirs.push_back(Rate(reference[i].*phase));
    ratios.push_back(mine.back() / theirs.back());
  }
  const auto [lo, hi] = std::minmax_element(ratios.begin(), ratios.end());
  std::printf("tcp: ratio%s %.3f (%.3f-%.3f)\n", label, Median(mine) / Median(theirs), *lo, *hi);
}

// A count: a positive decimal number, or 0 when the text is none.
std::uint64_t CountArg(const char* text) {
  char* end = nullptr;
  const std::uint64_t n = std::strtoull(text, &end, 10);
  return *text >= '0' && *text <= '9' && *end == '\0' ? n : 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<const char*> counts;
  bool receiveOnly = false, usage = false;
  std::uint64_t rounds = 5;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--receive-only") == 0) {
      receiveOnly = true;
    } else if (std::strncmp(argv[i], "--rounds=", 9) == 0) {
      rounds = CountArg(argv[i] + 9);
      usage = usage || rounds == 0;
    } else if (argv[i][0] != '-' && counts.size() < 2) {
      counts.push_back(argv[i]);
    } else {
      usage = true;
    }
  }
  const std::uint64_t count64 = counts.size() > 0 ? CountArg(counts[0]) : 2000000;
  const std::uint64_t count4k = counts.size() > 1 ? CountArg(counts[1]) : 100000;
  if (usage || count64 == 0 || count4k == 0) {
    std::fprintf(stderr,
                 "usage: bench_tcp_compare [packets64 [packets4k]] [--rounds=N] [--receive-only] (numbers above 0)\n");
    return 2;
  }
  ChooseCpus();
  PinThread(ThisThread(), 1);
  const int streamed = static_cast<int>(rounds) * 3;
  StreamServer server(count64, count4k, streamed, receiveOnly ? 0 : 1);
  // Interleaved rounds: each runs the three clients, in an order that turns with the round, so a
  // change in the machine's load falls on all of them alike.
  std::vector<Result> ours, reference, copying;
  for (std::uint64_t round = 0; round < rounds; ++round) {
    for (std::uint64_t k = 0; k < 3; ++k) {
      switch ((round + k) % 3) {
        case 0:
          ours.push_back(RunOurs(server, count64, count4k));
          break;
        case 1:
          reference.push_back(RunReference(server, count64, count4k, false));
          break;
        default:
          copying.push_back(RunReference(server, count64, count4k, true));
          break;
      }
    }
  }
  Result paced;
  if (!receiveOnly) RunOursPaced(server, paced);
  std::printf("tcp: %llu packets of 64 bytes, then %llu of 4 KiB, per client and round; medians of %llu rounds\n",
              static_cast<unsigned long long>(count64), static_cast<unsigned long long>(count4k),
              static_cast<unsigned long long>(rounds));
  Print("ours", "64-byte", ours, &Result::small);
  Print("reference", "64-byte", reference, &Result::small);
  Print("ref+copy", "64-byte", copying, &Result::small);
  Print("ours", "4-KiB", ours, &Result::large);
  Print("reference", "4-KiB", reference, &Result::large);
  Print("ref+copy", "4-KiB", copying, &Result::large);
  std::vector<double> allocations;
  for (const Result& r : ours) allocations.push_back(r.allocationsPerPacket);
  const auto [fewest, most] = std::minmax_element(allocations.begin(), allocations.end());
  std::printf("tcp: heap allocations per received packet, 64-byte flood (steady state): %.4f (%.4f-%.4f)\n",
              Median(allocations), *fewest, *most);
  if (!receiveOnly) {
    std::printf("tcp: heap allocations per send, paced (steady state): %.4f\n", paced.allocationsPerSend);
    std::printf("tcp: heap allocations per echoed round trip (one send, one received packet), paced: %.4f\n",
                paced.allocationsPerRoundTrip);
  }
  PrintRatio(" 4-KiB", ours, reference, &Result::large);
  PrintRatio("", ours, reference, &Result::small);
  return 0;
}

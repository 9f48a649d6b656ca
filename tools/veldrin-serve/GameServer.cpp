/*
 * Answers each command a client sends with one battle frame that carries the same command back to
 * that client alone. Start binds the socket and launches one thread; Serve on that thread owns all
 * connections and handles them in a single poll loop, so the client state needs no lock. Received
 * bytes collect per client until a packet is whole, and its answer is queued until the socket
 * takes it. In both directions a packet is a 4-byte big-endian length, which counts itself,
 * followed by the serialized message. Stop wakes the loop through an event descriptor and joins
 * the thread before closing the descriptors.
 */
#include "tools/veldrin-serve/GameServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <system_error>
#include <vector>

#include "framework/Battle/ProtoBufSerializer.h"
#include "framework/Battle/ProtoErrors.h"
#include "framework/Battle/ProtoFactory.h"
#include "framework/Battle/ntf_battle_frame_data.h"
#include "framework/Battle/one_cmd.h"

namespace veldrin::serve {

namespace {

using Clock = std::chrono::steady_clock;
// Checked after a round's packets are answered, so a queue can pass 1,048,576 bytes briefly before
// its client is closed.
constexpr std::size_t kMaxPending = 1 << 20;  // answers not yet taken by a client

// A plain record that does not own its descriptor: whoever removes a client must close fd as well.
struct Client {
  int fd = -1;
  int slot = 0;
  // Commands answered so far, so the first answer carries frame 1.
  int frame = 0;
  std::vector<std::uint8_t> in;
  std::vector<std::uint8_t> out;
  Clock::time_point lastHeard;
};

// Bytes 00 00 01 02 give 258. With the top bit set the result is negative, which the caller's
// lower bound refuses.
std::int32_t ReadLength(const std::uint8_t* p) {
  return static_cast<std::int32_t>((std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) |
                                   (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]});
}

// The frame that answers `cmd` for `client` (its frame counter already moved on), framed.
std::vector<std::uint8_t> FramePacket(const Client& client, std::unique_ptr<battle::one_cmd> cmd) {
  battle::ntf_battle_frame_data frame;
  // Follows the number of answered commands, not the clock: frame 3 carries 99.
  frame.time = client.frame * 33;
  frame.server_from_slot = client.slot;
  frame.server_to_slot = client.slot;
  frame.server_curr_frame = client.frame;
  auto slot = std::make_unique<battle::ntf_battle_frame_data::one_slot>();
  slot->slot = client.slot;
  auto entry = std::make_unique<battle::ntf_battle_frame_data::cmd_with_frame>();
  entry->server_frame = client.frame;
  // Must be read before cmd is moved into the entry on the next line.
  const std::size_t payload = cmd->cmd_data.size();
  entry->cmd = std::move(cmd);
  slot->cmd_list().Add(std::move(entry));
  frame.slot_list().Add(std::move(slot));
  // Scalars take at most 10 bytes each; the nesting adds a few length prefixes.
  CustomDataStruct::ByteArray body(payload + 128);
  CustomDataStruct::MemoryStream stream(body);
  battle::ProtoBufSerializer::instance()->Serialize(stream, frame);
  // The length includes its own four bytes: a 20-byte message is announced as 24, sent as 00 00 00
  // 18.
  const auto length = static_cast<std::uint32_t>(stream.Position() + 4);
  std::vector<std::uint8_t> packet{static_cast<std::uint8_t>(length >> 24), static_cast<std::uint8_t>(length >> 16),
                                   static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
  // The buffer is larger than the message, so only the part up to the stream position is sent.
  packet.insert(packet.end(), body.begin(), body.begin() + stream.Position());
  return packet;
}

}  // namespace

GameServer::~GameServer() { Stop(); }

bool GameServer::Start(int port, const std::string& host) {
  // A second call while running changes nothing and ignores its arguments.
  if (thread_.joinable()) return true;
  battle::ProtoBufSerializer::instance();  // the codec is set up on the owning thread
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // Lets a restarted server bind its port while old connections still linger in the system.
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  // Accepts a numeric IPv4 address only; a name such as "localhost" makes Start fail.
  if (::inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1) {
    ::close(fd);
    return false;
  }
  socklen_t len = sizeof addr;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(fd);
    return false;
  }
  // These members are set before the thread starts, because Serve reads them without a lock.
  listenFd_ = fd;
  wakeFd_ = ::eventfd(0, EFD_CLOEXEC);
  port_ = ntohs(addr.sin_port);
  framesSent_ = 0;
  thread_ = std::thread([this] { Serve(); });
  return true;
}

void GameServer::Stop() {
  if (!thread_.joinable()) return;
  // An event descriptor takes exactly eight bytes; the write makes it readable and so ends the
  // wait in poll.
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = ::write(wakeFd_, &one, sizeof one);
  // The join comes before the closes, so the loop never polls a descriptor number that is closed
  // or already reused.
  thread_.join();
  ::close(listenFd_);
  ::close(wakeFd_);
  listenFd_ = wakeFd_ = -1;
}

// Called from Serve, so onLog runs on the serving thread and holds up all clients while it works.
void GameServer::Log(const std::string& line) {
  if (onLog) onLog(line);
}

void GameServer::Serve() {
  std::vector<Client> clients;
  // Slots count up and are not reused within a run, so a log line names one connection only.
  int nextSlot = 1;
  // Erasing ends the life of the caller's reference to that client, so after this call the loop
  // must not touch it again.
  auto close = [&](std::size_t i, const std::string& why) {
    Log("game: client " + std::to_string(clients[i].slot) + " closed: " + why);
    ::close(clients[i].fd);
    clients.erase(clients.begin() + static_cast<std::ptrdiff_t>(i));
  };
  for (;;) {
    // Rebuilt each round: entry 0 is the wake descriptor, 1 the listener, and client i sits at i +
    // 2.
    std::vector<pollfd> fds{{wakeFd_, POLLIN, 0}, {listenFd_, POLLIN, 0}};
    for (const Client& c : clients)
      fds.push_back({c.fd, static_cast<short>(POLLIN | (c.out.empty() ? 0 : POLLOUT)), 0});
    // The timeout of one second lets the idle check run without traffic. An interrupted wait
    // leaves every revents at zero, so that round handles no socket.
    if (::poll(fds.data(), fds.size(), 1000) < 0 && errno != EINTR) break;
    if (fds[0].revents != 0) break;
    // Only the clients that were polled have an entry in fds; one accepted below waits for the next poll.
    const std::size_t polled = clients.size();
    if (fds[1].revents & POLLIN) {
      const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      // A client over the limit is accepted and closed at once; left waiting, it would make every
      // poll return immediately.
      if (fd >= 0 && clients.size() >= static_cast<std::size_t>(kMaxClients)) {
        Log("game: connection refused: " + std::to_string(kMaxClients) + " clients already");
        ::close(fd);
      } else if (fd >= 0) {
        clients.push_back({fd, nextSlot++, 0, {}, {}, Clock::now()});
        Log("game: client " + std::to_string(clients.back().slot) + " connected");
      }
    }
    const auto now = Clock::now();
    // Walk backwards so a closed connection leaves the indices of those still to visit intact.
    for (std::size_t i = polled; i-- > 0;) {
      Client& c = clients[i];
      const short events = fds[i + 2].revents;
      if (events & POLLOUT) {
        // MSG_NOSIGNAL turns a write to a broken connection into an error here instead of a signal
        // that ends the process.
        const ssize_t sent = ::send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno != EAGAIN) {
          close(i, std::generic_category().message(errno));
          continue;
        }
        // The socket may take only part of the queue; the rest waits for the next POLLOUT.
        if (sent > 0) c.out.erase(c.out.begin(), c.out.begin() + sent);
      }
      // Hang-ups and errors are also sent through recv, which tells whether the client ended or
      // the connection failed.
      if (events & (POLLIN | POLLHUP | POLLERR)) {
        std::uint8_t buf[4096];
        const ssize_t got = ::recv(c.fd, buf, sizeof buf, 0);
        if (got == 0 || (got < 0 && errno != EAGAIN)) {
          close(i, got == 0 ? "the client ended the connection" : std::generic_category().message(errno));
          continue;
        }
        if (got > 0) {
          c.in.insert(c.in.end(), buf, buf + got);
          c.lastHeard = now;
        }
      }
      std::string fault;
      // One read can hold several packets or part of one, so this runs until less than a whole
      // packet is left.
      while (fault.empty() && c.in.size() >= 4) {
        const std::int32_t length = ReadLength(c.in.data());
        // A length of 4 is a packet with an empty message; the upper bound limits how much is
        // buffered for one.
        if (length < 4 || length > kMaxPacket) {
          fault = "bad packet length " + std::to_string(length);
          break;
        }
        if (c.in.size() < static_cast<std::size_t>(length)) break;
        CustomDataStruct::ByteArray body = CustomDataStruct::ByteArray::CopyOf(
            std::span<const std::uint8_t>(c.in.data() + 4, static_cast<std::size_t>(length - 4)));
        // The body was copied out above, so the packet can leave the buffer before it is decoded.
        c.in.erase(c.in.begin(), c.in.begin() + length);
        try {
          CustomDataStruct::MemoryStream stream(body);
          std::unique_ptr<battle::ProtoMessage> message =
              battle::ProtoBufSerializer::instance()->Deserialize(stream, typeid(battle::one_cmd), length - 4);
          std::unique_ptr<battle::one_cmd> cmd(static_cast<battle::one_cmd*>(message.release()));
          // Counted only once decoding succeeded, and before FramePacket, which reads the new
          // number.
          ++c.frame;
          const std::vector<std::uint8_t> packet = FramePacket(c, std::move(cmd));
          c.out.insert(c.out.end(), packet.begin(), packet.end());
          ++framesSent_;
          Log("game: client " + std::to_string(c.slot) + " frame " + std::to_string(c.frame));
        } catch (const std::exception& e) {
          // A command that cannot be decoded ends this connection only, not the thread.
          fault = std::string("bad command: ") + e.what();
        }
      }
      if (fault.empty() && c.out.size() > kMaxPending) fault = "the client reads no answers";
      if (!fault.empty()) {
        // Answers still queued are dropped with the connection.
        close(i, fault);
      } else if (now - c.lastHeard > std::chrono::seconds(kIdleSeconds) && c.out.empty()) {
        close(i, "idle for " + std::to_string(kIdleSeconds) + " s");
      }
    }
  }
  // Reached on Stop or a failed poll; the remaining clients are closed without sending what is
  // queued.
  for (const Client& c : clients) ::close(c.fd);
}

}  // namespace veldrin::serve

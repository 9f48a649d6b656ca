// veldrin-serve's update query and TCP game server, spoken to over loopback as the client does.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include "framework/Battle/ProtoBufSerializer.h"
#include "framework/Battle/ntf_battle_frame_data.h"
#include "tests/common/TempDir.h"
#include "tools/veldrin-serve/GameServer.h"
#include "tools/veldrin-serve/ReleaseQuery.h"
#include "tools/veldrin-serve/UpdateQuery.h"

namespace {

using testing_support::TempDir;
using testing_support::WriteFile;
using veldrin::serve::DevServer;

// Status and body are joined into one text, such as "200 {...}", so that one comparison checks
// both. A request that gets no response gives "no answer" instead of touching an empty result.
std::string Query(const DevServer& server) {
  httplib::Client c("127.0.0.1", server.port());
  auto r = c.Get((std::string("/") + veldrin::serve::kQueryPath + "?mac_id=abc&is_test=1").c_str());
  return r ? std::to_string(r->status) + " " + r->body : "no answer";
}

TEST(UpdateQuery, ReplyComesFromTheServedVersionsTheOptionsOrAFile) {
  TempDir root;
  // The line break here, and the blank and carriage return in the next file, must not get into the
  // reply: " 1.0.1\r\n" is expected as 1.0.1.
  WriteFile(root / "AssetBundles/app_version.bytes", "1.0.0\n");
  WriteFile(root / "AssetBundles/res_version.bytes", " 1.0.1\r\n");
  // This is broken JSON on purpose: a reply file is sent as it stands, so the server must neither
  // parse nor mend it.
  WriteFile(root / "reply.json", "[not an object");
  // Starts from the default options and applies one change, so each row shows just what it sets.
  auto with = [](auto change) {
    veldrin::serve::UpdateReplyOptions o;
    change(o);
    return o;
  };
  struct Case {
    const char* what;
    veldrin::serve::UpdateReplyOptions options;
    std::string expected;  // "{base}" stands for the server's address
  } cases[] = {
      {"served versions",
       {},
       R"(200 {"app_version":"1.0.0","res_version":"1.0.1","res":"{base}AssetBundles/","is_open":1})"},
      {"options win", with([](auto& o) { o.appVersion = "2.0.0", o.resVersion = "2.0.3", o.resPath = "cdn/"; }),
       R"(200 {"app_version":"2.0.0","res_version":"2.0.3","res":"{base}cdn/","is_open":1})"},
      {"closed",
       with([](auto& o) { o.resPath = "none/", o.open = false, o.closeTitle = "停服", o.closeContent = "维护中"; }),
       R"(200 {"res":"{base}none/","is_open":0,"close_title":"停服","close_content":"维护中"})"},
      {"file as it stands", with([&](auto& o) { o.replyFile = (root / "reply.json").string(); }), "200 [not an object"},
      {"unreadable file", with([&](auto& o) { o.replyFile = (root / "missing.json").string(); }),
       "500 cannot read " + (root / "missing.json").string()},
  };
  // Every case gets its own server, with the query added before the start. The "none/" row has no
  // version files to read, and the reply is expected to leave both versions out rather than fail.
  for (const Case& c : cases) {
    DevServer server({root.str()});
    veldrin::serve::AddUpdateQuery(server, c.options, root.str());
    ASSERT_TRUE(server.Start());
    std::string expected = c.expected;
    // The address is known once the server has started, so the placeholder is filled in here; 6 is
    // the length of "{base}".
    if (auto at = expected.find("{base}"); at != std::string::npos) expected.replace(at, 6, server.baseUrl());
    EXPECT_EQ(Query(server), expected) << c.what;
  }
}

TEST(UpdateQuery, ServerFaultsApplyToTheQuery) {
  TempDir root;
  DevServer server({root.str()});
  veldrin::serve::AddUpdateQuery(server, {}, root.str());
  // The last argument limits the fault to one request: the first query gets the 503 and the second
  // is answered normally.
  server.FailFile(veldrin::serve::kQueryPath, 503, 1);
  ASSERT_TRUE(server.Start());
  EXPECT_EQ(Query(server).substr(0, 4), "503 ");
  EXPECT_EQ(Query(server).substr(0, 4), "200 ");
  const auto log = server.requestLog();
  ASSERT_EQ(log.size(), 2u);
  // rfind with position 0 tests whether the line starts with the text. The failed request has to
  // be logged with the status that was sent.
  EXPECT_EQ(log[0].rfind(std::string("GET /") + veldrin::serve::kQueryPath + " 503", 0), 0u) << log[0];
}

TEST(ReleaseQuery, AnswersTheNewestOrTheGivenReleaseAndServesEveryReleaseFolder) {
  TempDir root;
  const auto releases = root / "rel eases #1 %41 ä";
  // In text order 1.0.9 would come last; compared number by number, 1.0.10 is the newest.
  for (const std::string v : {"1.0.2", "1.0.10", "1.0.9"})
    WriteFile(releases / v / "update_reply.json", "{\"r\":\"" + v + "\"}\n");
  // This folder has the highest version but no update reply, so it must not be chosen as the
  // newest.
  WriteFile(releases / "1.1.0/AssetBundles", "being published: no reply yet");
  WriteFile(releases / "latest/update_reply.json", "{\"r\":\"not a version\"}");
  WriteFile(releases / "1.0.9/lua.assetbundle", "bundle of 1.0.9");
  // The file makes the folder exist, so the case is about a folder without releases, not about a
  // missing one.
  WriteFile(root / "empty/.keep", "");
  EXPECT_EQ(veldrin::serve::NewestRelease(releases.string()), "1.0.10");  // by number, not by letter
  struct Case {
    std::string folder, current, expected;
  } cases[] = {
      {releases.string(), "", "200 {\"r\":\"1.0.10\"}\n"},
      {releases.string(), "1.0.9", "200 {\"r\":\"1.0.9\"}\n"},
      {releases.string(), "1.1.0", "503 no release 1.1.0 in " + releases.string()},
      {(root / "empty").string(), "", "503 no release in " + (root / "empty").string()},
  };
  for (const Case& c : cases) {
    // The releases folder itself is the root of the server, so the path of a file starts with its
    // version.
    DevServer server({c.folder});
    veldrin::serve::AddReleaseQuery(server, c.folder, c.current);
    ASSERT_TRUE(server.Start());
    EXPECT_EQ(Query(server), c.expected) << c.current;
    httplib::Client client("127.0.0.1", server.port());
    auto file = client.Get("/1.0.9/lua.assetbundle");
    // Bundles of other versions stay available whichever release is current, even when the query
    // itself answers 503. The empty folder has no such file, so there is nothing to check for it.
    if (c.folder == releases.string()) {
      ASSERT_TRUE(file);
      EXPECT_EQ(file->body, "bundle of 1.0.9");
    }
  }
}

// A blocking loopback client of the game server.
class GameClient {
 public:
  // A constructor cannot use ASSERT, so the outcome of connect is kept for the test to check
  // through connected().
  explicit GameClient(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~GameClient() { ::close(fd_); }
  bool connected() const { return connected_; }
  void Send(const std::string& bytes) { ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), 0), ssize_t(bytes.size())); }
  // The next whole packet, or "" once the server closed the connection (or after 10 s).
  std::string Receive() {
    // The four length bytes are read first and then exactly the rest of the packet. Nothing of the
    // next packet is taken, so it waits in the socket for the next call.
    std::string packet;
    while (packet.size() < 4 || packet.size() < Length(packet)) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 10000) <= 0) return "";
      char buf[4096];
      // For a packet of length 14 this asks for 4 bytes and then for 10. A short read just leads
      // to another round with the remainder.
      const std::size_t want = packet.size() < 4 ? 4 - packet.size() : Length(packet) - packet.size();
      const ssize_t got = ::recv(fd_, buf, std::min(want, sizeof buf), 0);
      // Zero means that the server closed the connection and a negative value is an error; in both
      // cases a packet that had begun is dropped.
      if (got <= 0) return "";
      packet.append(buf, static_cast<std::size_t>(got));
    }
    return packet;
  }

 private:
  static std::size_t Length(const std::string& p) {
    // The length is big-endian and includes its own four bytes. Going through an unsigned byte
    // first keeps values from 128 up from turning negative where char is signed.
    return (std::size_t(std::uint8_t(p[0])) << 24) | (std::size_t(std::uint8_t(p[1])) << 16) |
           (std::size_t(std::uint8_t(p[2])) << 8) | std::size_t(std::uint8_t(p[3]));
  }
  int fd_;
  bool connected_ = false;
};

std::string Framed(const std::string& body) {
  // A body of 6 bytes gives 10, sent as the bytes 0, 0, 0, 10.
  const auto n = static_cast<std::uint32_t>(body.size() + 4);
  return std::string{char(n >> 24), char(n >> 16), char(n >> 8), char(n)} + body;
}

// one_cmd {cmd_id, UID, cmd_data} on the wire.
std::string Command(int id, const std::string& data) {
  // Fields 1 and 2 are varints and field 3 is a run of bytes with its length in front. The UID is
  // fixed at 1001: 0xe9 gives 105 and 0x07 adds 7 * 128. The id and the data length have one byte
  // each, so both must be below 128.
  return std::string{0x08, char(id), 0x10, char(0xe9), 0x07, 0x1a, char(data.size())} + data;
}

std::unique_ptr<battle::ntf_battle_frame_data> Decode(const std::string& packet) {
  // The length header is not part of the message. With the empty text that Receive gives for a
  // closed connection, substr throws std::out_of_range and the test fails there.
  auto bytes = CustomDataStruct::ByteArray::CopyOf(std::string_view(packet).substr(4));
  CustomDataStruct::MemoryStream stream(bytes);
  auto message = battle::ProtoBufSerializer::instance()->Deserialize(stream, typeid(battle::ntf_battle_frame_data),
                                                                     bytes.Length());
  // The serializer hands back a pointer to a base type; the cast is right because this very type
  // was asked for above. release passes the ownership on, so the message has one owner throughout.
  return std::unique_ptr<battle::ntf_battle_frame_data>(static_cast<battle::ntf_battle_frame_data*>(message.release()));
}

TEST(GameServer, AnswersEachCommandWithTheNextFrameOfItsConnection) {
  veldrin::serve::GameServer server;
  ASSERT_TRUE(server.Start());
  GameClient first(server.port()), second(server.port());
  ASSERT_TRUE(first.connected() && second.connected());
  // Two packets in one write, the second split across two writes: framing, not write boundaries, counts.
  const std::string two = Framed(Command(7, "move 1")) + Framed(Command(8, ""));
  // Five bytes of the third packet are its whole header and one byte of the body, so the server
  // has to keep them until the rest arrives.
  first.Send(two + Framed(Command(9, "jump")).substr(0, 5));
  first.Send(Framed(Command(9, "jump")).substr(5));
  struct Expect {
    int frame, cmdId;
    std::string data;
  } expected[] = {{1, 7, "move 1"}, {2, 8, ""}, {3, 9, "jump"}};
  int firstSlot = 0;
  // Answers come in the order of the commands, and the frame number goes up by one with each of
  // them.
  for (const Expect& e : expected) {
    auto frame = Decode(first.Receive());
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->server_curr_frame, e.frame);
    // A frame lasts 33, so the three answers carry the times 33, 66 and 99.
    EXPECT_EQ(frame->time, e.frame * 33);
    ASSERT_EQ(frame->slot_list().size(), 1u);
    const auto* slot = frame->slot_list()[0];
    firstSlot = slot->slot;
    // The range from the first slot to the last covers just the slot of this connection.
    EXPECT_EQ(frame->server_from_slot, slot->slot);
    EXPECT_EQ(frame->server_to_slot, slot->slot);
    ASSERT_EQ(slot->cmd_list().size(), 1u);
    const auto* entry = slot->cmd_list()[0];
    EXPECT_EQ(entry->server_frame, e.frame);
    ASSERT_TRUE(entry->cmd);
    EXPECT_EQ(entry->cmd->cmd_id, e.cmdId);
    EXPECT_EQ(entry->cmd->UID, 1001u);
    EXPECT_EQ(entry->cmd->cmd_data.str(), e.data);
  }
  // The other connection has a slot and a frame count of its own.
  second.Send(Framed(Command(1, "x")));
  auto frame = Decode(second.Receive());
  ASSERT_TRUE(frame);
  // The count starts again at 1 although three frames have already gone to the first connection.
  EXPECT_EQ(frame->server_curr_frame, 1);
  EXPECT_NE(frame->slot_list()[0]->slot, firstSlot);
  // The server's total runs over both connections: three frames and one.
  EXPECT_EQ(server.framesSent(), 4);
}

TEST(GameServer, BadPacketsEndOnlyTheirConnection) {
  veldrin::serve::GameServer server;
  std::vector<std::string> log;
  std::mutex lock;
  // The callback may run on a thread of the server, so the lines are collected under a lock. It is
  // set before Start, while no connection can be logging yet.
  server.onLog = [&](const std::string& line) {
    std::lock_guard g(lock);
    log.push_back(line);
  };
  ASSERT_TRUE(server.Start());
  // The lengths are given because the texts contain zero bytes, which would otherwise end them.
  // The first claims 3 bytes, less than the header's 4; the second claims 0x100001, or 1048577,
  // one more than 1 MiB.
  const std::string cases[] = {
      std::string("\0\0\0\3", 4),              // a length below its own header
      std::string("\0\x10\0\x01", 4),          // beyond the packet limit
      Framed(std::string("\x0b\xff\xff", 3)),  // a body that is no command
  };
  // Opened before the bad clients and used after them, this connection shows that the server drops
  // the offender alone.
  GameClient healthy(server.port());
  for (const std::string& bad : cases) {
    GameClient client(server.port());
    ASSERT_TRUE(client.connected());
    client.Send(bad);
    // An empty answer means that the server closed the connection without sending a frame.
    EXPECT_EQ(client.Receive(), "");
  }
  healthy.Send(Framed(Command(1, "still here")));
  EXPECT_NE(healthy.Receive(), "");
  server.Stop();
  std::lock_guard g(lock);
  std::string all;
  for (const auto& line : log) all += line + "\n";
  // Each bad packet has to be logged with its own reason, so a connection closed for some other
  // cause would not pass.
  for (const char* why : {"closed: bad packet length 3", "closed: bad packet length 1048577", "closed: bad command: "})
    EXPECT_NE(all.find(why), std::string::npos) << why << " in:\n" << all;
}

}  // namespace

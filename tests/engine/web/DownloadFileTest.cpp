// Web requests whose body goes to a file as it arrives: the file and its SHA-256, a partial file
// continued by the next attempt (or started over when the server's content changed or its answer does
// not continue the file), a stalled transfer that resets its connection and keeps what arrived, and a
// write that fails as a write, not as a network error.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <array>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/Player.h"
#include "engine/web/WebRequest.h"
#include "tests/common/FrameStepper.h"
#include "tests/common/HostileHttp.h"
#include "tests/common/HttpTestServer.h"
#include "tests/common/TcpTestServer.h"
#include "tests/common/TempDir.h"

using engine::WebRequest;
using testing_support::HttpTestServer;
using testing_support::ReadFile;
using testing_support::WriteFile;
namespace fs = std::filesystem;

namespace {

std::array<std::uint8_t, 32> Sha256(const std::string& s) {
  std::array<std::uint8_t, 32> d{};
  unsigned int len = 0;
  EVP_Digest(s.data(), s.size(), d.data(), &len, EVP_sha256(), nullptr);
  return d;
}

std::string Content(std::size_t n, char seed) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(seed + (i * 7919) % 251);
  return s;
}

struct DownloadFileTest : ::testing::Test {
  HttpTestServer server;
  engine::Player player;
  testing_support::FrameStepper frames{player};
  testing_support::TempDir dir;
  fs::path folder = dir / "a b#c%41 é";
  fs::path file = folder / "part";

  void SetUp() override { fs::create_directories(folder); }

  std::shared_ptr<WebRequest> Download(const std::string& path, bool resume = true) {
    auto r = WebRequest::Get(server.url(path));
    r->set_downloadFile(file.string(), resume, true);
    r->SendWebRequest();
    EXPECT_TRUE(frames.StepUntil([&] { return r->isDone(); })) << path;
    return r;
  }
  std::string LastRange(const std::string& path) const { return server.requestsTo(path).back().header("Range"); }
};

TEST_F(DownloadFileTest, TheBodyGoesToTheFileHashedOnTheWay) {
  const std::string body = Content(3 * 1024 * 1024 + 17, 'a');
  server.Serve("/b", body);
  auto r = Download("/b");
  ASSERT_EQ(r->error(), "");
  EXPECT_TRUE(r->bytes().empty());
  EXPECT_EQ(r->bodySha256(), Sha256(body));
  EXPECT_EQ(ReadFile(file), body);
  EXPECT_EQ(r->resumedBytes(), 0u);
  EXPECT_EQ(r->progress(), 1.0f);
  // The validator of the answer is kept beside the file for a later attempt.
  EXPECT_EQ(ReadFile(file.string() + ".validator"), veldrin::serve::HttpFaults::ContentTag(body));

  // An empty body still makes an (empty) file.
  server.Serve("/empty", "");
  auto e = Download("/empty", false);
  ASSERT_EQ(e->error(), "");
  EXPECT_EQ(ReadFile(file), "");
  EXPECT_EQ(e->bodySha256(), Sha256(""));
}

TEST_F(DownloadFileTest, APartialFileIsContinuedOrStartedOverAsTheServerAnswers) {
  const std::string body = Content(200000, 'k');
  const std::string other = Content(150000, 'z');
  struct Case {
    const char* name;
    std::string served;     // the server's content at the second attempt
    std::uint64_t resumed;  // bytes kept from the first attempt
  } cases[] = {
      {"unchanged content: the rest is fetched", body, 70000},
      {"changed content: started over", other, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.ClearFaults();
    fs::remove(file);
    server.Serve("/b", body);
    server.CutShort("/b", 70000);
    auto first = Download("/b");
    ASSERT_NE(first->error(), "");
    EXPECT_EQ(first->errorKind(), engine::WebErrorKind::Network);
    EXPECT_EQ(fs::file_size(file), 70000u);

    server.ClearFaults();
    server.Serve("/b", c.served);
    auto second = Download("/b");
    ASSERT_EQ(second->error(), "");
    EXPECT_EQ(LastRange("/b"), "bytes=70000-");
    EXPECT_EQ(server.requestsTo("/b").back().header("If-Range"), veldrin::serve::HttpFaults::ContentTag(body));
    EXPECT_EQ(second->resumedBytes(), c.resumed);
    EXPECT_EQ(ReadFile(file), c.served);
    EXPECT_EQ(second->bodySha256(), Sha256(c.served));
  }
}

TEST_F(DownloadFileTest, AnAnswerThatCannotContinueTheFileRemovesItAndTheNextAttemptStartsOver) {
  const std::string body = Content(100000, 'm');
  server.Serve("/b", body);

  // A 206 from another position than the file's end.
  WriteFile(file, body.substr(0, 40000));
  WriteFile(file.string() + ".validator", veldrin::serve::HttpFaults::ContentTag(body));
  server.Hostile("/b", HttpTestServer::Mode::MisplacedRange);
  auto misplaced = Download("/b");
  EXPECT_EQ(misplaced->error(),
            "The partial answer does not continue the file (Content-Range: bytes 20000-99999/100000)");
  EXPECT_FALSE(fs::exists(file));
  server.ClearFaults();
  auto fresh = Download("/b");
  ASSERT_EQ(fresh->error(), "");
  EXPECT_EQ(LastRange("/b"), "");
  EXPECT_EQ(ReadFile(file), body);

  // A file that is whole already is taken as it is (416 with the full length), a longer one dropped.
  auto whole = Download("/b");
  ASSERT_EQ(whole->error(), "");
  EXPECT_EQ(whole->resumedBytes(), body.size());
  EXPECT_EQ(whole->bodySha256(), Sha256(body));
  WriteFile(file, body + "junk");
  auto longer = Download("/b");
  EXPECT_EQ(longer->error(), "HTTP/1.1 416 Range Not Satisfiable");
  EXPECT_FALSE(fs::exists(file));

  // Without a validator nothing is continued.
  WriteFile(file, body.substr(0, 5000));
  fs::remove(file.string() + ".validator");
  auto unvalidated = Download("/b");
  ASSERT_EQ(unvalidated->error(), "");
  EXPECT_EQ(LastRange("/b"), "");
  EXPECT_EQ(ReadFile(file), body);
}

TEST_F(DownloadFileTest, AFailedWriteFailsTheRequestAsAWriteFailure) {
  server.Serve("/b", Content(300000, 'w'));
  // A full disk: every write answers ENOSPC.
  fs::create_symlink("/dev/full", file);
  auto full = Download("/b", false);
  EXPECT_EQ(full->errorKind(), engine::WebErrorKind::Write);
  EXPECT_EQ(full->error(), "Write failed : " + file.string() + "\n err : writing: No space left on device");
  // What could not be written is removed, so that it gives its space back.
  EXPECT_FALSE(fs::exists(fs::symlink_status(file)));
  EXPECT_FALSE(fs::exists(file.string() + ".validator"));

  // A folder that does not exist.
  auto r = WebRequest::Get(server.url("/b"));
  r->set_downloadFile((folder / "missing/part").string());
  r->SendWebRequest();
  ASSERT_TRUE(frames.StepUntil([&] { return r->isDone(); }));
  EXPECT_EQ(r->errorKind(), engine::WebErrorKind::Write);
  EXPECT_TRUE(r->error().starts_with("Write failed : ")) << r->error();

  // A network failure is none.
  server.FailPath("/b", 503);
  EXPECT_EQ(Download("/b")->errorKind(), engine::WebErrorKind::Network);
}

TEST_F(DownloadFileTest, AStalledTransferResetsItsConnectionAndKeepsWhatArrived) {
  // A server that answers the headers and ten bytes, then goes silent. A plain close would leave
  // whatever the client's kernel had not delivered to be sent on after a cut (the request itself,
  // when the cut came first), and the server would answer it in full to nobody.
  testing_support::TcpTestServer tcp;
  testing_support::ScopedWebLimits limits;
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nETag: \"v1\"\r\n\r\n0123456789";
  auto r = WebRequest::Get("http://127.0.0.1:" + std::to_string(tcp.port()) + "/b");
  r->set_downloadFile(file.string(), true, true);
  r->SendWebRequest();
  ASSERT_TRUE(tcp.WaitForConnections(1));
  ASSERT_TRUE(tcp.WaitForReceived(0, 4));
  ASSERT_TRUE(tcp.Send(0, std::span(reinterpret_cast<const std::uint8_t*>(head.data()), head.size())));
  ASSERT_TRUE(frames.StepUntil([&] { return r->isDone(); }));
  EXPECT_EQ(r->error().rfind("Transfer stalled", 0), 0u) << r->error();
  ASSERT_TRUE(tcp.WaitForPeerClosed(0));
  EXPECT_TRUE(tcp.PeerReset(0));
  EXPECT_EQ(ReadFile(file), "0123456789");
  EXPECT_EQ(ReadFile(file.string() + ".validator"), "\"v1\"");
}

}  // namespace

/*
 * Sends requests to a local HTTP or HTTPS server, or to files on disk, and checks what the
 * finished request reports: code, body, error text and error kind. Most tests step a Player frame
 * by frame until the request is done, while a worker carries out the transfer. The others wait
 * inside a coroutine, block a thread of their own or end the request early. Certificate trust and
 * console printing are process-wide, so the tests that change them put them back.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetBundleBuilder.h"
#include "engine/assets/TextAsset.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Console.h"
#include "engine/core/GameObject.h"
#include "engine/core/Player.h"
#include "engine/web/FileUrl.h"
#include "engine/web/WebRequest.h"
#include "tests/common/FrameStepper.h"
#include "tests/common/HttpTestServer.h"
#include "tests/common/TempDir.h"
#include "tests/common/TestCertificate.h"

using namespace engine;
using testing_support::HttpTestServer;

namespace {

struct WebRequestTest : ::testing::Test {
  HttpTestServer server;
  Player player;
  testing_support::FrameStepper frames{player};

  // Steps frames until the request is done and returns it even when that wait gives up. The wait
  // is then recorded as a failure naming the URL, and the caller's checks still run.
  std::shared_ptr<WebRequest> Fetch(const std::string& url, int timeout = 0) {
    auto r = WebRequest::Get(url);
    r->set_timeout(timeout);
    r->SendWebRequest();
    EXPECT_TRUE(frames.StepUntil([&] { return r->isDone(); })) << url;
    return r;
  }
};

TEST_F(WebRequestTest, GetAnswersCodeBodyTextAndHeaders) {
  server.Serve("/hello.txt", "hi there", "text/plain");
  auto r = WebRequest::Get(server.url("/hello.txt"));
  EXPECT_FALSE(r->isDone());
  EXPECT_EQ(r->progress(), 0.0f);
  r->SendWebRequest();
  ASSERT_TRUE(frames.StepUntil([&] { return r->isDone(); }));
  EXPECT_EQ(r->responseCode(), 200);
  EXPECT_EQ(r->text(), "hi there");
  EXPECT_EQ(r->bytes().size(), 8u);
  EXPECT_EQ(r->error(), "");
  EXPECT_EQ(r->errorKind(), WebErrorKind::None);
  EXPECT_EQ(r->progress(), 1.0f);
  // The odd case is deliberate: header names are matched without regard to case.
  EXPECT_EQ(r->GetResponseHeader("content-TYPE"), "text/plain");
}

TEST_F(WebRequestTest, PostSendsItsBodyAndContentType) {
  server.AcceptPost("/report", 200, "ok");
  auto r = WebRequest::Post(server.url("/report"), "line one | \nline two | \n", "text/plain; charset=utf-8");
  r->SendWebRequest();
  ASSERT_TRUE(frames.StepUntil([&] { return r->isDone(); }));
  EXPECT_EQ(r->text(), "ok");
  // The server keeps what it received, so the body is compared as it arrived, including the
  // trailing newline.
  auto posts = server.requestsTo("/report");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].method, "POST");
  EXPECT_EQ(posts[0].body, "line one | \nline two | \n");
  EXPECT_EQ(posts[0].header("Content-Type"), "text/plain; charset=utf-8");

  auto plain = WebRequest::Post(server.url("/report"), "a=1");
  plain->SendWebRequest();
  ASSERT_TRUE(frames.StepUntil([&] { return plain->isDone(); }));
  // Without a content type argument the request is sent as a form. The last entry is the one to
  // look at, since the first post went to the same path.
  EXPECT_EQ(server.requestsTo("/report").back().header("Content-Type"), "application/x-www-form-urlencoded");
}

TEST_F(WebRequestTest, FailuresAnswerAnErrorText) {
  server.Serve("/short.bin", std::string(10000, 'x'));
  server.CutShort("/short.bin", 100);
  server.Serve("/boom", "x");
  server.FailPath("/boom", 500);
  int closedPort = 0;
  {
    // The server takes a port and gives it up at the end of this block. Connecting to it
    // afterwards should be refused, which gives a failure with no response and hence code 0.
    HttpTestServer gone;
    closedPort = gone.port();
  }
  struct Case {
    std::string url;
    long code;
    std::string error;  // expected text, or a part of it
    bool exact;
  };
  // The cut transfer reports code 200 because its headers arrived before the body broke off, so
  // the code alone does not show success. "onnect" leaves out the first letter so that it matches
  // the word with or without a capital.
  const Case cases[] = {
      {server.url("/missing"), 404, "HTTP/1.1 404 Not Found", true},
      {server.url("/boom"), 500, "HTTP/1.1 500 Internal Server Error", true},
      {server.url("/short.bin"), 200, "transfer closed", false},
      {"http://127.0.0.1:" + std::to_string(closedPort) + "/x", 0, "onnect", false},
  };
  for (const Case& c : cases) {
    auto r = Fetch(c.url);
    EXPECT_EQ(r->responseCode(), c.code) << c.url;
    EXPECT_TRUE(r->isError()) << c.url;
    EXPECT_EQ(r->errorKind(), WebErrorKind::Network) << c.url;
    if (c.exact) {
      EXPECT_EQ(r->error(), c.error) << c.url;
    } else {
      EXPECT_NE(r->error().find(c.error), std::string::npos) << c.url << ": " << r->error();
    }
  }
}

TEST_F(WebRequestTest, ATimeOutEndsASlowRequest) {
  server.Serve("/slow", "late");
  // The delay is far longer than the timeout of 1 passed below, so the request can end only by
  // timing out.
  server.Delay("/slow", std::chrono::seconds(20));
  auto r = Fetch(server.url("/slow"), 1);
  EXPECT_NE(r->error().find("timed out"), std::string::npos) << r->error();
  EXPECT_EQ(r->text(), "");
}

TEST_F(WebRequestTest, FilesByUrlAndByPlainPath) {
  testing_support::TempDir dir;
  // The length is given because the literal holds a zero byte, at which the string would otherwise
  // end after "bin". The 0xff byte is not valid UTF-8, so this also shows that the content is
  // passed through as raw bytes.
  const std::string bytes("bin\0ary \xff data", 14);
  testing_support::WriteFile(dir / "with space.bytes", bytes);
  const std::string abs = (dir / "with space.bytes").string();
  const std::string rel = std::filesystem::relative(abs).string();
  // The same file in three spellings: a URL with the space escaped, an absolute path with a plain
  // space, and a path relative to the working directory.
  for (const std::string& where : {std::string("file://") + (dir.str() + "/with%20space.bytes"), abs, rel}) {
    auto r = Fetch(where);
    EXPECT_EQ(r->error(), "") << where;
    // File reads borrow the HTTP codes, 200 for a file that was read and 404 below for one that is
    // missing, so callers can treat both sources alike.
    EXPECT_EQ(r->responseCode(), 200) << where;
    EXPECT_EQ(r->text(), bytes) << where;
  }
  auto missing = Fetch((dir / "nope.bytes").string());
  EXPECT_EQ(missing->responseCode(), 404);
  EXPECT_TRUE(missing->isError());
  EXPECT_TRUE(missing->bytes().empty());
}

TEST_F(WebRequestTest, FileAddressesKeepEveryByteOfAFolderOrFileName) {
  testing_support::TempDir dir;
  // Each character here has a meaning in URLs or needs escaping. "%41" is part of the name and
  // must not turn into "A"; the last two bytes are one UTF-8 letter.
  const std::filesystem::path folder = dir / "a b#c?d%41 \xC3\xA9";
  testing_support::WriteFile(folder / "x.bytes", "in the folder");
  // A folder really named "%2e%2e". If its percent signs were not escaped, the address would
  // decode to ".." and reach the file one level up, whose different text would give the mistake
  // away.
  testing_support::WriteFile(folder / "%2e%2e/x.bytes", "literally named");
  testing_support::WriteFile(dir / "x.bytes", "one level up");
  for (const auto& [file, text] :
       {std::pair{folder / "x.bytes", "in the folder"}, std::pair{folder / "%2e%2e/x.bytes", "literally named"}}) {
    const std::string url = FileUrlFromPath(file.string());
    EXPECT_EQ(url.find_first_of(" #?\xC3"), std::string::npos) << url;
    EXPECT_EQ(PathFromFileUrl(url), file.string());
    auto r = Fetch(url);
    EXPECT_EQ(r->error(), "") << url;
    EXPECT_EQ(r->text(), text) << url;
    EXPECT_EQ(Fetch(file.string())->text(), text) << "a plain path is encoded the same way";
  }
  // Read back: escapes decode, any case of the scheme, an empty host or localhost; nothing else.
  EXPECT_EQ(PathFromFileUrl("FILE://localhost/a%20b/%C3%A9"), "/a b/\xC3\xA9");
  // Refused in turn: a raw fragment or query mark, an escape cut short, one that is not
  // hexadecimal, an escaped zero byte, a foreign host, a single slash and another scheme.
  for (const char* bad : {"file:///a#b", "file:///a?b", "file:///a%2", "file:///a%zz", "file:///a%00b", "file://host/a",
                          "file:/a", "http://x/a"})
    EXPECT_EQ(PathFromFileUrl(bad), std::nullopt) << bad;
  auto refused = Fetch("file://" + folder.string() + "/x.bytes");  // unescaped "#" and "?"
  EXPECT_TRUE(refused->isError());
  EXPECT_TRUE(refused->bytes().empty());
}

TEST_F(WebRequestTest, ProgressGrowsToOne) {
  const std::string big(4 << 20, 'b');
  server.Serve("/big.bin", big);
  auto r = WebRequest::Get(server.url("/big.bin"));
  r->SendWebRequest();
  std::vector<float> seen;
  ASSERT_TRUE(frames.StepUntil([&] {
    // The worker may finish at any moment: asked first, a done request must then read as 1.
    const bool done = r->isDone();
    seen.push_back(r->progress());
    return done;
  }));
  // Progress may repeat a value between frames but must not fall back. There is at least one
  // sample, because the wait ends only when the callback has returned true.
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_EQ(seen.back(), 1.0f);
  EXPECT_EQ(r->bytes().size(), big.size());
  EXPECT_EQ(r->downloadedBytes(), big.size());
}

TEST_F(WebRequestTest, ManySmallRequestsShareOneKeptAliveConnection) {
  server.Serve("/tiny", "t");
  for (int i = 0; i < 30; ++i) EXPECT_EQ(Fetch(server.url("/tiny"))->text(), "t");
  // The server sees a client port per connection, so a single distinct port means that the
  // connection was reused. This is checked before the batch below, whose requests overlap and are
  // not held to one connection.
  std::set<int> ports;
  for (const auto& req : server.requests()) ports.insert(req.remotePort);
  EXPECT_EQ(ports.size(), 1u) << "one connection for 30 requests in a row";

  std::vector<std::shared_ptr<WebRequest>> batch;
  for (int i = 0; i < 20; ++i) {
    batch.push_back(WebRequest::Get(server.url("/tiny")));
    batch.back()->SendWebRequest();
  }
  ASSERT_TRUE(frames.StepUntil(
      [&] { return std::all_of(batch.begin(), batch.end(), [](const auto& r) { return r->isDone(); }); }));
  for (const auto& r : batch) EXPECT_EQ(r->text(), "t");
}

TEST_F(WebRequestTest, ABodyDecodesAsABundle) {
  AssetBundleBuilder builder;
  builder.Add("Assets/AssetsPackage/Config/a.bytes", std::string_view("alpha"));
  const std::vector<std::uint8_t> zip = builder.Build();
  // Built from iterators because the archive is binary and may contain zero bytes.
  server.Serve("/ui.assetbundle", std::string(zip.begin(), zip.end()));
  server.Serve("/plain.txt", "not a zip");
  auto r = Fetch(server.url("/ui.assetbundle"));
  auto bundle = r->assetBundle("ui.assetbundle");
  ASSERT_NE(bundle, nullptr);
  // The second call passes no name and still gets the same object, so the body is not decoded
  // again.
  EXPECT_EQ(r->assetBundle(), bundle) << "decoded once";
  EXPECT_EQ(bundle->name(), "ui.assetbundle");
  auto text = bundle->LoadAsset<TextAsset>("Assets/AssetsPackage/Config/a.bytes");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text(), "alpha");

  // Covers the two fetches that are meant to give no bundle: a body that is not an archive, and a
  // 404.
  Console::set_printing(false);
  EXPECT_EQ(Fetch(server.url("/plain.txt"))->assetBundle(), nullptr);
  EXPECT_EQ(Fetch(server.url("/missing"))->assetBundle(), nullptr);
  Console::set_printing(true);
}

TEST_F(WebRequestTest, ARoutineWaitsForTheRequest) {
  server.Serve("/v.txt", "1.0.4");
  struct Host : Behaviour {};
  Host* host = GameObject::Create("Host")->AddComponent<Host>();
  std::string got;
  // The lambda stays in a named variable because the coroutine reaches its captures through it.
  // After co_await resumes, server and got are still read that way, and a temporary lambda would
  // be gone by then.
  auto body = [&]() -> Routine {
    auto r = WebRequest::Get(server.url("/v.txt"));
    r->SendWebRequest();
    co_await r;
    got = r->text();
  };
  host->StartCoroutine(body());
  // The wait looks at got, not at the request, which lives inside the coroutine. It ends once the
  // routine has resumed and copied the text.
  ASSERT_TRUE(frames.StepUntil([&] { return !got.empty(); }));
  EXPECT_EQ(got, "1.0.4");
}

TEST_F(WebRequestTest, AbortAndDisposeEndARunningRequestSafely) {
  server.Serve("/slow", "late");
  server.Delay("/slow", std::chrono::seconds(20));
  auto r = WebRequest::Get(server.url("/slow"));
  r->SendWebRequest();
  // The answer is held back for 20 seconds, so the request is still running here. Abort must
  // finish it at once: the checks that follow step no frame.
  r->Abort();
  EXPECT_TRUE(r->isDone());
  EXPECT_EQ(r->error(), "Request aborted");
  EXPECT_EQ(r->errorKind(), WebErrorKind::Aborted);
  EXPECT_EQ(r->responseCode(), 0);

  auto dropped = WebRequest::Get(server.url("/slow"));
  dropped->SendWebRequest();
  dropped.reset();  // the worker keeps what it needs

  auto disposed = WebRequest::Get(server.url("/slow"));
  disposed->SendWebRequest();
  // Disposing counts as done as well, and leaves no body to read.
  disposed->Dispose();
  EXPECT_TRUE(disposed->isDone());
  EXPECT_TRUE(disposed->bytes().empty());

  // Lifts the delay and asks for a new path, so a worker still stuck on one of the three requests
  // above would show as a failed fetch.
  server.ClearFaults();
  server.Serve("/after", "fine");
  EXPECT_EQ(Fetch(server.url("/after"))->text(), "fine") << "the worker goes on after aborts";
}

TEST_F(WebRequestTest, HttpsChecksTheCertificateAndTheHostName) {
  testing_support::TempDir dir;
  testing_support::TestCertificate cert(dir.path());
  HttpTestServer tls(HttpTestServer::Tls{cert.certPath(), cert.keyPath()});
  tls.Serve("/secure", "sealed");
  const std::string onName = "https://localhost:" + std::to_string(tls.port()) + "/secure";
  struct Case {
    std::string trusted;
    std::string url;
    std::string expect;  // body, or a part of the error
  };
  // The first row lacks the test certificate as an authority and fails on trust. The second trusts
  // it and gets the body. The third trusts it too but reaches the server as localhost, a name the
  // certificate does not cover, and the error has to mention that name.
  const Case cases[] = {
      {"", tls.url("/secure"), "certificate"},
      {cert.certPath(), tls.url("/secure"), "sealed"},
      {cert.certPath(), onName, "localhost"},
  };
  for (const Case& c : cases) {
    // The setting applies to the whole process, not to one request, so it is made before each
    // fetch and reset after the loop. A later test would otherwise run with this authority, whose
    // file goes away with the folder.
    WebRequest::SetCertificateAuthorityFile(c.trusted);
    auto r = Fetch(c.url);
    // "sealed" also marks the row that should succeed. Any other text is searched for in the
    // error.
    if (c.expect == "sealed") {
      EXPECT_EQ(r->error(), "") << c.url;
      EXPECT_EQ(r->text(), "sealed");
    } else {
      EXPECT_NE(r->error().find(c.expect), std::string::npos) << c.url << ": " << r->error();
    }
  }
  WebRequest::SetCertificateAuthorityFile("");
}

TEST_F(WebRequestTest, RequestsFromSeveralThreadsComplete) {
  server.Serve("/t", "threaded");
  std::vector<std::thread> threads;
  // The threads count successes here and the total is compared after they have joined: 4 threads
  // with 10 requests each give 40.
  std::atomic<int> ok{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 10; ++i) {
        auto r = WebRequest::Get(server.url("/t"));
        r->SendWebRequest();
        // Each thread blocks on its own request instead of stepping frames, since the player is
        // shared by the whole fixture. A wait that runs out is not counted and shows up as a total
        // below 40.
        if (r->WaitForCompletion(std::chrono::seconds(30)) && r->text() == "threaded") ++ok;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(ok.load(), 40);
}

}  // namespace

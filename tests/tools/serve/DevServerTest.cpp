/*
 * Starts the development file server inside the test process and sends it real HTTP requests over
 * loopback. The fixture writes a small tree, serves its www folder and leaves one file outside
 * that folder as a target for paths that climb out. Tests then fetch paths and compare status,
 * body and request log, or set faults on the running server and watch how later requests are
 * answered.
 */
#include "tools/veldrin-serve/DevServer.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include "tests/common/TempDir.h"

namespace {

using testing_support::TempDir;
using testing_support::WriteFile;

struct Served : testing::Test {
  TempDir root;
  // Declared after root, so it is destroyed first, before the folder it serves from.
  std::unique_ptr<veldrin::serve::DevServer> server;
  void SetUp() override {
    WriteFile(root / "www/a.bytes", "alpha");
    WriteFile(root / "www/ui/big.assetbundle", std::string(50000, 'b'));
    WriteFile(root / "outside.txt", "secret");
    server = std::make_unique<veldrin::serve::DevServer>(veldrin::serve::DevServer::Options{(root / "www").string()});
    ASSERT_TRUE(server->Start());
    // The real port is known once Start has succeeded. A failed ASSERT in SetUp keeps the test
    // body from running.
    ASSERT_GT(server->port(), 0);
  }
  httplib::Result Get(const std::string& path) {
    // A new client for each call means that a transfer broken by a fault can't affect the next
    // request.
    httplib::Client c("127.0.0.1", server->port());
    return c.Get(path.c_str());
  }
};

TEST_F(Served, ServesFilesInsideTheRootAndLogsEachRequest) {
  // The query after the question mark doesn't take part in finding the file. Folders, the root
  // among them, answer 404 rather than a listing, and so do paths that leave the root.
  struct Case {
    std::string path;
    int status;
    std::string body;
  } cases[] = {
      {"/a.bytes", 200, "alpha"},
      {"/a.bytes?v123", 200, "alpha"},
      {"/ui/big.assetbundle", 200, std::string(50000, 'b')},
      {"/missing.bytes", 404, ""},
      {"/ui", 404, ""},
      {"/../outside.txt", 404, ""},
      {"/ui/../../outside.txt", 404, ""},
      {"/", 404, ""},
  };
  for (const auto& c : cases) {
    auto res = Get(c.path);
    // A failed transfer has no response to read, so this must stop the test before res is
    // dereferenced.
    ASSERT_TRUE(res) << c.path;
    EXPECT_EQ(res->status, c.status) << c.path;
    if (c.status == 200) {
      EXPECT_EQ(res->body, c.body) << c.path;
    }
  }
  auto log = server->requestLog();
  ASSERT_FALSE(log.empty());
  // A log line holds method, path, status and body size; "alpha" is 5 bytes.
  EXPECT_EQ(log.front(), "GET /a.bytes 200 5");
  EXPECT_EQ(server->baseUrl(), "http://127.0.0.1:" + std::to_string(server->port()) + "/");
}

TEST_F(Served, InjectsFailuresByNumberAndByFile) {
  // Counting starts at 1, so the second Get below fails and the third is normal again.
  server->FailNthRequest(2, 503);
  server->FailFile("ui/big.assetbundle", 500, 1);
  EXPECT_EQ(Get("/a.bytes")->status, 200);
  EXPECT_EQ(Get("/a.bytes")->status, 503);
  EXPECT_EQ(Get("/a.bytes")->status, 200);
  EXPECT_EQ(Get("/ui/big.assetbundle")->status, 500);
  EXPECT_EQ(Get("/ui/big.assetbundle")->status, 200);  // the file fault was for one request
  // Without a count the fault stays, which is why two requests in a row fail, until ClearFaults
  // removes it.
  server->FailFile("a.bytes", 404);
  EXPECT_EQ(Get("/a.bytes")->status, 404);
  EXPECT_EQ(Get("/a.bytes")->status, 404);
  server->ClearFaults();
  EXPECT_EQ(Get("/a.bytes")->status, 200);
}

TEST_F(Served, CutsBodyShort) {
  server->CutBodyShort("ui/big.assetbundle", 1000);
  auto res = Get("/ui/big.assetbundle");
  // The client sees a broken transfer, never the full body.
  EXPECT_TRUE(!res || res->body.size() < 50000u);
  // The cut is tied to one file; another file still arrives whole afterwards.
  EXPECT_EQ(Get("/a.bytes")->body, "alpha");
}

}  // namespace

// A resource manager over real bundles: the demo source packed into the packaged root, the packaged root
// served over HTTP on loopback by the development server, a fresh player stepped frame by frame.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/Application.h"
#include "engine/core/Player.h"
#include "framework/AssetBundles/AssetBundleManager.h"
#include "framework/Common/Logger.h"
#include "tests/common/FrameStepper.h"
#include "tests/common/TempDir.h"
#include "tools/veldrin-pack/Packer.h"
#include "tools/veldrin-serve/DevServer.h"

namespace testing_support {

// One server for the whole suite (its stop waits for kept-alive connections); each test packs into a
// folder of its own below the served root.
struct ManagerFixture : testing::Test {
  static inline TempDir* root = nullptr;
  static inline veldrin::serve::DevServer* server = nullptr;
  static inline int tests = 0;
  std::string sub;
  std::unique_ptr<engine::Player> player;
  std::unique_ptr<FrameStepper> stepper;
  AssetBundles::AssetBundleManager* mgr = nullptr;

  static void SetUpTestSuite() {
    root = new TempDir();
    server = new veldrin::serve::DevServer({root->str(), "127.0.0.1", 0, 1});
    ASSERT_TRUE(server->Start());
  }
  static void TearDownTestSuite() {
    delete server;
    delete root;
    server = nullptr;
    root = nullptr;
  }

  std::filesystem::path packaged() const { return *root / (sub + "/AssetBundles"); }
  std::filesystem::path persistent() const { return *root / (sub + "-persistent/AssetBundles"); }
  // A file below this test's packaged root, as the server's fault rules name it.
  std::string P(const std::string& name) const { return sub + "/AssetBundles/" + name; }

  void SetUp() override {
    sub = "t" + std::to_string(++tests);
    veldrin::pack::PackOptions o;
    o.source = (SourceDir() / "demo").string();
    o.out = packaged().string();
    auto packed = veldrin::pack::Pack(o);
    ASSERT_TRUE(packed.ok) << packed.error;
    server->ClearFaults();
    server->ResetRequestCount();
    engine::Application::set_streamingAssetsPath(server->baseUrl() + sub);
    engine::Application::set_persistentDataPath((*root / (sub + "-persistent")).string());
    player = std::make_unique<engine::Player>();
    stepper = std::make_unique<FrameStepper>(*player);
    mgr = AssetBundles::AssetBundleManager::Instance();
    ASSERT_NE(mgr, nullptr);
    Logger::ResetReportState();
  }

  void TearDown() override {
    stepper.reset();
    player.reset();
    server->ClearFaults();
    Logger::ResetReportState();
  }

  // Runs a routine of the manager to its end.
  void Run(engine::Routine routine) {
    auto co = mgr->StartCoroutine(std::move(routine));
    ASSERT_TRUE(stepper->StepUntil([&] { return co.isDone(); }));
  }
  void Initialize() {
    Run(mgr->Initialize());
    Logger::ResetReportState();
    server->ResetRequestCount();
  }
  template <class Op>
  void Await(Op* op) {
    ASSERT_NE(op, nullptr);
    ASSERT_TRUE(stepper->StepUntil([&] { return op->isDone(); }));
  }
  // Requests the server saw for a path below the packaged root.
  int Fetches(const std::string& name) const {
    int n = 0;
    for (const auto& line : server->requestLog()) n += line.rfind("GET /" + P(name) + " ", 0) == 0;
    return n;
  }
  static int ReportsWith(const std::string& text) {
    int n = 0;
    for (const auto& line : Logger::PendingErrors()) n += line.find(text) != std::string::npos;
    return n;
  }
};

}  // namespace testing_support

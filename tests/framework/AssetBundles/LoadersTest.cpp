/*
 * Drives the pooled requesters and loaders, most of them against a loopback server, and checks
 * when they finish, what they report and where they go after Dispose. Pending work advances
 * through Update, called by hand or by stepping the player's frames until isDone. The pools are
 * static and outlive a test, so a test that looks inside one drains it, compares addresses and
 * gives the drained objects back. Tests that go through the manager call Initialize first, which
 * also clears earlier reports and request counts.
 */
#include <gtest/gtest.h>

#include "engine/assets/AssetBundleBuilder.h"
#include "engine/assets/TextAsset.h"
#include "framework/AssetBundles/AssetAsyncLoader.h"
#include "framework/AssetBundles/AssetBundleAsyncLoader.h"
#include "framework/AssetBundles/EditorAssetAsyncLoader.h"
#include "framework/AssetBundles/EditorAssetBundleAsyncLoader.h"
#include "framework/AssetBundles/ResourceWebRequester.h"
#include "tests/framework/AssetBundles/ManagerFixture.h"

namespace {

using namespace AssetBundles;
using Loaders = testing_support::ManagerFixture;

// The sequence number belongs to the object and not to the use: two fresh objects get consecutive
// numbers, and one that comes back from the pool still has its old number.
TEST_F(Loaders, PoolsHandBackTheSameObjectWithItsNumber) {
  auto check = [](auto get, auto& pool) {
    // Take out what earlier tests left idle, so the next objects are fresh.
    std::vector<decltype(get())> idle;
    // The count is read once before the loop because each get() shrinks the pool; testing
    // idleCount() against a rising index would stop halfway.
    for (auto n = pool.idleCount(); n > 0; --n) idle.push_back(get());
    EXPECT_EQ(pool.idleCount(), 0u);
    auto* a = get();
    auto* b = get();
    EXPECT_EQ(b->Sequence(), a->Sequence() + 1);
    int seq = a->Sequence();
    a->Dispose();
    a->Dispose();  // a second Dispose must not put it in the pool twice
    auto* again = get();
    EXPECT_EQ(again, a);
    EXPECT_EQ(again->Sequence(), seq);
    // Had the second Dispose pooled the object twice, this call would hand out the same address to
    // a second owner.
    EXPECT_NE(get(), a);
    b->Dispose();
    again->Dispose();
    for (auto* o : idle) o->Dispose();
  };
  check([] { return ResourceWebRequester::Get(); }, ResourceWebRequester::pool());
  check([] { return AssetBundleAsyncLoader::Get(); }, AssetBundleAsyncLoader::pool());
  check([] { return AssetAsyncLoader::Get(); }, AssetAsyncLoader::pool());
}

TEST_F(Loaders, RequesterBeforeStartNeverFinishesAndErrorsAreLoggedTwice) {
  auto* r = ResourceWebRequester::Get();
  r->Init("k", server->baseUrl() + "missing.bytes", true);
  // Updates without Start must leave the request untouched, so progress stays 0 and MoveNext keeps
  // answering true.
  for (int i = 0; i < 3; ++i) r->Update();
  EXPECT_FALSE(r->isDone());
  EXPECT_EQ(r->progress(), 0.0f);
  EXPECT_TRUE(r->MoveNext());
  r->Start();
  ASSERT_TRUE(stepper->StepUntil([&] {
    r->Update();
    return r->isDone();
  }));
  EXPECT_FALSE(r->MoveNext());
  EXPECT_EQ(r->error(), "HTTP/1.1 404 Not Found");
  EXPECT_EQ(r->assetbundle(), nullptr);
  EXPECT_EQ(r->progress(), 1.0f);
  auto errors = Logger::PendingErrors();
  // One failed request gives two reports, in this order: the status line, then the address that
  // was asked for.
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_NE(errors[0].find("HTTP/1.1 404 Not Found"), std::string::npos);
  EXPECT_NE(errors[1].find(server->baseUrl() + "missing.bytes"), std::string::npos);
  r->Dispose();

  // Drops the two reports of the failed request, so that the emptiness check below speaks for the
  // second request alone.
  Logger::ResetReportState();
  auto* ok = ResourceWebRequester::Get();
  ok->Init("AssetBundles", server->baseUrl() + P("AssetBundles"), true);
  ok->Start();
  ASSERT_TRUE(stepper->StepUntil([&] {
    ok->Update();
    return ok->isDone();
  }));
  EXPECT_EQ(ok->error(), "");
  EXPECT_NE(ok->assetbundle(), nullptr);
  EXPECT_TRUE(Logger::PendingErrors().empty());
  ok->Dispose();
}

TEST_F(Loaders, BundleLoaderOfACachedBundleIsDoneAfterOneUpdate) {
  Initialize();
  engine::AssetBundleBuilder b;
  b.Add("Assets/AssetsPackage/Config/items.txt", std::string_view("cached"));
  // The bundle is put in the cache before Init, which is why the loader has nothing to wait for.
  // It still needs one Update before it counts as done, and that Update fills the asset cache.
  mgr->AddAssetBundleCache("config.assetbundle", engine::AssetBundle::LoadFromMemory(b.Build()));
  auto* loader = AssetBundleAsyncLoader::Get();
  loader->Init("config.assetbundle", nullptr);
  EXPECT_TRUE(loader->waitingList().empty());
  EXPECT_FALSE(loader->isDone());
  loader->Update();
  EXPECT_TRUE(loader->isDone());
  EXPECT_EQ(loader->progress(), 1.0f);
  // The builder stores the asset under its full Assets/AssetsPackage path, while the manager's
  // cache is keyed by the path below that folder.
  auto items = std::dynamic_pointer_cast<engine::TextAsset>(mgr->GetAssetCache("Config/items.txt"));
  ASSERT_NE(items, nullptr);
  EXPECT_EQ(items->text(), "cached");
  EXPECT_TRUE(mgr->IsAssetLoaded("Config/welcome.txt"));  // listed by the map, missing from the bundle: null
  loader->Dispose();
  mgr->RemoveAssetBundleCache("config.assetbundle");
}

TEST_F(Loaders, BundleLoaderProgressGrowsToOne) {
  Initialize();
  // Slows the answers down so that progress can be sampled over several frames while requests are
  // still open.
  server->SetDelayMs(30);
  auto* loader = mgr->LoadAssetBundleAsync("ui/prefabs/view.assetbundle");
  auto* real = static_cast<AssetBundleAsyncLoader*>(loader);
  EXPECT_EQ(real->waitingCount(), 2);
  float last = 0;
  ASSERT_TRUE(stepper->StepUntil([&] {
    float p = loader->progress();
    // Equal values pass, since many frames go by without new data; only a step backwards is an
    // error.
    EXPECT_GE(p, last);
    EXPECT_LE(p, 1.0f);
    last = p;
    return loader->isDone();
  }));
  EXPECT_EQ(loader->progress(), 1.0f);
  loader->Dispose();
}

TEST_F(Loaders, AssetLoaderReturnsItsBundleLoaderToThePool) {
  Initialize();
  auto cached = std::make_shared<engine::TextAsset>("x", std::vector<std::uint8_t>{'x'});
  mgr->AddAssetCache("Config/items.txt", cached);
  // An asset already in the cache gives a loader that is done without a single frame being
  // stepped.
  auto* hit = mgr->LoadAssetAsync("Config/items.txt");
  EXPECT_TRUE(hit->isDone());
  EXPECT_EQ(hit->progress(), 1.0f);
  EXPECT_EQ(hit->asset, cached);
  hit->Dispose();

  auto* miss = static_cast<AssetAsyncLoader*>(mgr->LoadAssetAsync("Config/welcome.txt"));
  // The address is kept because the asset loader lets go of its bundle loader on finishing; the
  // drained pool is then searched for it.
  auto* bundleLoader = miss->assetbundleLoader();
  ASSERT_NE(bundleLoader, nullptr);
  Await(miss);
  EXPECT_EQ(miss->assetbundleLoader(), nullptr);
  std::vector<AssetBundleAsyncLoader*> idle;  // it is back in its pool
  for (auto n = AssetBundleAsyncLoader::pool().idleCount(); n > 0; --n) idle.push_back(AssetBundleAsyncLoader::Get());
  EXPECT_NE(std::find(idle.begin(), idle.end(), bundleLoader), idle.end());
  for (auto* l : idle) l->Dispose();
  EXPECT_NE(miss->asset, nullptr);
  miss->Dispose();
  // Reading through miss after Dispose works because the pool keeps the object alive, now with its
  // name and asset cleared.
  EXPECT_EQ(miss->AssetName(), "");
  EXPECT_EQ(miss->asset, nullptr);
}

TEST_F(Loaders, OperationsGivenUpBeforeTheyFinishNeitherWedgeTheManagerNorLeakReferences) {
  Initialize();
  server->SetDelayMs(50);
  auto* running = mgr->RequestAssetFileAsync("app_version.bytes");
  // One frame starts the first request. The other three operations are created after it, so they
  // are given up before any frame has run for them.
  stepper->Step();
  ASSERT_TRUE(running->started());
  auto* queued = mgr->RequestAssetFileAsync("res_version.bytes");
  auto* bundleLoader = mgr->LoadAssetBundleAsync("config.assetbundle");
  auto* assetLoader = static_cast<AssetAsyncLoader*>(mgr->LoadAssetAsync("UI/Prefabs/View/UILaunch.prefab"));
  auto* wrapped = assetLoader->assetbundleLoader();
  using Ops = std::initializer_list<ResourceAsyncOperation*>;
  for (ResourceAsyncOperation* op : Ops{running, queued, bundleLoader, assetLoader}) op->Dispose();
  // The manager must be stepped on after the Dispose calls, because work that was already under
  // way still has to run out.
  ASSERT_TRUE(stepper->StepUntil([&] { return !mgr->IsProsessRunning(); }, 100'000'000, 5));
  for (const char* name : {"config.assetbundle", "ui/prefabs/view.assetbundle"}) {
    EXPECT_EQ(mgr->GetReferenceCount(name), 0) << name;
    EXPECT_FALSE(mgr->IsAssetBundleLoaded(name)) << name;
  }
  // The asset stays cached although its bundle is unloaded and has no references left.
  EXPECT_TRUE(mgr->IsAssetLoaded("Config/items.txt"));
  EXPECT_EQ(ReportsWith("Try to add assets cache from unloaded assetbundle"), 0);
  // Every one of them is back in its pool, once.
  auto drain = [](auto get, auto& pool) {
    // The returned pointers are already back in the pool and serve only for comparing addresses.
    std::vector<decltype(get())> idle;
    for (auto n = pool.idleCount(); n > 0; --n) idle.push_back(get());
    EXPECT_EQ(pool.idleCount(), 0u);
    for (auto* o : idle) o->Dispose();
    return idle;
  };
  auto requesters = drain([] { return ResourceWebRequester::Get(); }, ResourceWebRequester::pool());
  auto bundleLoaders = drain([] { return AssetBundleAsyncLoader::Get(); }, AssetBundleAsyncLoader::pool());
  for (ResourceAsyncOperation* op : Ops{running, queued}) {
    // Exactly one: zero would mean a lost object, two an object that could be handed to two
    // owners.
    EXPECT_EQ(std::count(requesters.begin(), requesters.end(), op), 1);
  }
  // The loader wrapped by the asset loader was not disposed here directly; disposing the asset
  // loader had to return it.
  for (BaseAssetBundleAsyncLoader* op : {bundleLoader, wrapped}) {
    EXPECT_EQ(std::count(bundleLoaders.begin(), bundleLoaders.end(), op), 1);
  }
  auto* again = mgr->RequestAssetFileAsync("app_version.bytes");  // the key is free again
  Await(again);
  EXPECT_EQ(again->text(), "1.0.0");
  again->Dispose();
}

// These loaders are built directly and not taken from a pool. They need no Update, and Dispose
// drops the reference to the asset.
TEST(EditorLoaders, AreDoneFromConstruction) {
  EditorAssetBundleAsyncLoader b("x.assetbundle");
  auto asset = std::make_shared<engine::TextAsset>("x", std::vector<std::uint8_t>{});
  EditorAssetAsyncLoader a(asset);
  EXPECT_TRUE(b.isDone());
  EXPECT_EQ(b.progress(), 1.0f);
  EXPECT_EQ(b.assetbundleName, "x.assetbundle");
  EXPECT_TRUE(a.isDone());
  EXPECT_EQ(a.asset, asset);
  a.Dispose();
  EXPECT_EQ(a.asset, nullptr);
}

}  // namespace

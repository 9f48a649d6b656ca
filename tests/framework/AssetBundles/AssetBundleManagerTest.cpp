/*
 * Drives the bundle manager end to end against really packed bundles served over loopback, one
 * player frame at a time. A typical test runs Initialize, starts a load, steps frames until the
 * loader is done, and then compares the asset, the reference counts, the cache state and the
 * number of requests the server saw. Faults are set per bundle path after the server has started,
 * and the expected result of a broken bundle is a finished loader with a null result, not a hang.
 * Loaders are given back with Dispose once their results have been read.
 */
#include "framework/AssetBundles/AssetBundleManager.h"

#include <gtest/gtest.h>

#include "engine/assets/AssetBundleBuilder.h"
#include "engine/assets/Prefab.h"
#include "engine/assets/Sprite.h"
#include "engine/assets/TextAsset.h"
#include "framework/Common/GameManager.h"
#include "framework/Common/URLSetting.h"
#include "tests/common/HostileHttp.h"
#include "tests/framework/AssetBundles/ManagerFixture.h"

namespace {

using AssetBundles::AssetBundleManager;
using AssetBundles::ResourceWebRequester;
using testing_support::ManagerFixture;
using Names = std::vector<std::string>;

// Keys as the manager uses them: lower-case bundle names relative to the AssetBundles folder. The
// view and common prefab bundles both depend on the atlas, which makes the atlas the shared bundle
// in the dependency tests.
constexpr const char* kView = "ui/prefabs/view.assetbundle";
constexpr const char* kCommon = "ui/prefabs/common.assetbundle";
constexpr const char* kAtlas = "ui/atlas/common.assetbundle";
constexpr const char* kConfig = "config.assetbundle";

// The cast gives null both for a null asset and for an asset of another type, so a failed load
// shows up as a readable mismatch instead of a null dereference.
std::string Text(const std::shared_ptr<engine::Asset>& a) {
  auto t = std::dynamic_pointer_cast<engine::TextAsset>(a);
  return t ? t->text() : "<no text asset>";
}

using Manager = ManagerFixture;

TEST_F(Manager, InitializeLoadsManifestAndMapAndMarksSharedBundlesResident) {
  Initialize();
  EXPECT_EQ(mgr->curManifest().Length(), 6);
  EXPECT_TRUE(mgr->IsAssetBundleResident(kAtlas));
  for (const char* name : {kView, kCommon, kConfig, "lua.assetbundle", "assetsmap_bytes.assetbundle"}) {
    EXPECT_FALSE(mgr->IsAssetBundleResident(name)) << name;
  }
  std::string bundle, asset;
  // The lookup takes a path below the package folder and fills both outputs: the bundle that holds
  // the asset and the asset's name.
  EXPECT_TRUE(mgr->MapAssetPath("Config/items.txt", bundle, asset));
  EXPECT_EQ(bundle, kConfig);
  EXPECT_FALSE(mgr->IsProsessRunning());
  // This is the manifest's own bundle. It is needed only while the manifest is read and must not
  // stay in the cache.
  EXPECT_FALSE(mgr->IsAssetBundleLoaded("AssetBundles"));
  EXPECT_EQ(Logger::PendingErrors(), Names{});
}

TEST_F(Manager, DependencyStaysResidentWhileTheDependentIsUnloadedAfterCaching) {
  Initialize();
  auto* loader = mgr->LoadAssetAsync("UI/Prefabs/View/UILaunch.prefab");
  ASSERT_NE(loader, nullptr);
  // Peak number of running requests, sampled each time the step condition is evaluated, since the
  // count after the load would no longer show it.
  std::size_t most = 0;
  ASSERT_TRUE(stepper->StepUntil([&] {
    most = std::max(most, mgr->runningRequestCount());
    return loader->isDone();
  }));
  EXPECT_LE(most, 5u);
  auto prefab = std::dynamic_pointer_cast<engine::Prefab>(loader->asset);
  ASSERT_NE(prefab, nullptr);
  EXPECT_EQ(prefab->root()->name, "UILaunch");
  EXPECT_FALSE(prefab->IsDestroyed());
  loader->Dispose();

  // The prefab now lives in the asset cache, so its bundle can go at count 0 without destroying
  // it. The atlas was loaded as a dependency and stays because it is resident.
  EXPECT_TRUE(mgr->IsAssetLoaded("UI/Prefabs/View/UILaunch.prefab"));
  EXPECT_FALSE(mgr->IsAssetBundleLoaded(kView));
  EXPECT_EQ(mgr->GetReferenceCount(kView), 0);
  EXPECT_TRUE(mgr->IsAssetBundleLoaded(kAtlas));
  EXPECT_NE(mgr->GetAssetBundleCache(kAtlas), nullptr);
  EXPECT_EQ(Fetches(kView), 1);
  EXPECT_EQ(Fetches(kAtlas), 1);

  // A cached asset needs no frame: the loader is done on return, hands out the very same object,
  // and still has to be disposed.
  auto* again = mgr->LoadAssetAsync("UI/Prefabs/View/UILaunch.prefab");
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(again->isDone());
  EXPECT_EQ(again->progress(), 1.0f);
  EXPECT_EQ(again->asset, prefab);
  again->Dispose();

  // The second prefab bundle needs the resident atlas: it is not fetched again.
  auto* other = mgr->LoadAssetAsync("UI/Prefabs/Common/UINoticeTip.prefab");
  Await(other);
  EXPECT_NE(other->asset, nullptr);
  other->Dispose();
  EXPECT_EQ(Fetches(kAtlas), 1);
  EXPECT_EQ(Fetches(kCommon), 1);
}

// A resident bundle stays loaded after its load, so its loader's references on the dependencies stay
// too, until the bundle is unloaded with its dependencies.
TEST_F(Manager, AResidentDependentKeepsItsReferenceOnEachDependency) {
  Initialize();
  // Residency is set before the load, because a bundle that is not resident is dropped as soon as
  // its assets are cached.
  mgr->SetAssetBundleResident(kView, true);
  auto* loader = mgr->LoadAssetBundleAsync(kView);
  Await(loader);
  loader->Dispose();
  ASSERT_TRUE(mgr->IsAssetBundleLoaded(kView));
  // The disposed loader holds nothing on the view bundle any more, yet the atlas still counts 1
  // for the loaded view. That count alone makes the next call refuse to unload it.
  EXPECT_EQ(mgr->GetReferenceCount(kView), 0);
  EXPECT_EQ(mgr->GetReferenceCount(kAtlas), 1);
  EXPECT_FALSE(mgr->UnloadUnusedAssetBundle(kAtlas));
  EXPECT_TRUE(mgr->IsAssetBundleLoaded(kAtlas));

  // With these flags the unload goes through although the view bundle is resident; the plain call
  // on a resident bundle returns false. It also gives back the view's reference, so the atlas
  // falls from 1 to 0 and is unloaded in turn.
  EXPECT_TRUE(mgr->UnloadAssetBundle(kView, true, false, true));
  EXPECT_EQ(mgr->GetReferenceCount(kAtlas), 0);
  EXPECT_FALSE(mgr->IsAssetBundleLoaded(kAtlas));
}

TEST_F(Manager, LoadersAreAwaitableFromARoutine) {
  Initialize();
  std::string seen;
  Run([](AssetBundleManager* m, std::string* out) -> engine::Routine {
    auto* loader = m->LoadAssetAsync("Config/welcome.txt");
    // The asset may be read only after the await resumes, and before Dispose.
    co_await loader;
    *out = Text(loader->asset);
    loader->Dispose();
  }(mgr, &seen));
  // Searching backwards from position 0 can match only at the start, so this is a prefix test; the
  // rest of the file's text does not matter.
  EXPECT_EQ(seen.rfind("Veldrin demo resources.", 0), 0u);
}

TEST_F(Manager, TwoLoadersOfOneBundleInOneFrameMakeOneRequest) {
  Initialize();
  auto* a = mgr->LoadAssetBundleAsync(kConfig);
  auto* b = mgr->LoadAssetBundleAsync(kConfig);
  EXPECT_EQ(mgr->GetReferenceCount(kConfig), 3);  // one per loader, one for the request
  ASSERT_TRUE(stepper->StepUntil([&] { return a->isDone() && b->isDone(); }));
  EXPECT_EQ(Fetches(kConfig), 1);
  EXPECT_NE(a->assetbundle, nullptr);
  EXPECT_EQ(a->assetbundle, b->assetbundle);
  // Loading the bundle caches its assets by path, even though no one asked for this one by name.
  // The bundle itself is then unloaded, before either loader is disposed.
  EXPECT_EQ(Text(mgr->GetAssetCache("Config/items.txt")).rfind("id,name,price", 0), 0u);
  EXPECT_FALSE(mgr->IsAssetBundleLoaded(kConfig));
  a->Dispose();
  b->Dispose();
}

TEST_F(Manager, SevenPlainRequestsStartFiveThenTwo) {
  Initialize();
  std::vector<ResourceWebRequester*> requests;
  // Each request needs a key of its own, because a key in flight is refused. The query suffix
  // gives six different keys, n=1 to n=6, for one and the same file.
  for (int i = 0; i < 7; ++i) {
    auto* r = mgr->RequestAssetFileAsync(i == 0 ? "app_version.bytes" : "res_version.bytes?n=" + std::to_string(i));
    ASSERT_NE(r, nullptr);
    requests.push_back(r);
  }
  EXPECT_EQ(mgr->queuedRequestCount(), 7u);
  EXPECT_FALSE(mgr->IsProsessRunning());  // queued, not started
  // Requests start only when a frame is stepped. At most five run at once, so seven queued become
  // five running and two waiting.
  stepper->Step();
  EXPECT_EQ(mgr->runningRequestCount(), 5u);
  EXPECT_EQ(mgr->queuedRequestCount(), 2u);
  ASSERT_TRUE(stepper->StepUntil([&] {
    // Checked on every evaluation, so the limit also has to hold while the last two requests move
    // up into freed slots.
    EXPECT_LE(mgr->runningRequestCount(), 5u);
    return std::all_of(requests.begin(), requests.end(), [](auto* r) { return r->isDone(); });
  }));
  EXPECT_EQ(mgr->queuedRequestCount(), 0u);
  EXPECT_EQ(server->requestCount(), 7);
  EXPECT_EQ(requests[0]->text(), "1.0.0");
  EXPECT_EQ(requests[0]->error(), "");
  for (auto* r : requests) r->Dispose();
}

TEST_F(Manager, PlainRequestUnderAKeyInFlightIsRefused) {
  Initialize();
  auto* first = mgr->RequestAssetFileAsync("app_version.bytes");
  // Plain requests are not shared the way bundle loads are: a second one under the same key
  // throws. The refused call must leave the queue at one entry and the first requester registered
  // under the key.
  EXPECT_THROW(mgr->RequestAssetFileAsync("app_version.bytes"), std::invalid_argument);
  EXPECT_EQ(mgr->queuedRequestCount(), 1u);
  EXPECT_EQ(mgr->GetAssetBundleAsyncCreater("app_version.bytes"), first);
  Await(first);
  first->Dispose();
  auto* again = mgr->RequestAssetFileAsync("app_version.bytes");  // the key is free once done
  Await(again);
  again->Dispose();

  // With no server address a download returns null instead of a requester, and the report depends
  // on NeedHotUpdate. Hence the count stays at 1 after the second call.
  URLSetting::SERVER_RESOURCE_URL.clear();
  EXPECT_EQ(mgr->DownloadAssetFileAsync("x.bytes"), nullptr);
  EXPECT_EQ(ReportsWith("You should set download url first!!!"), 1);
  GameManager::Instance()->NeedHotUpdate = false;  // no update check, so no address is expected
  EXPECT_EQ(mgr->DownloadAssetFileAsync("x.bytes"), nullptr);
  EXPECT_EQ(ReportsWith("You should set download url first!!!"), 1);
  // Both settings are globals that outlive this test, so the flag is put back here and the address
  // is cleared at the end.
  GameManager::Instance()->NeedHotUpdate = true;
  // An empty name leaves the folder with its trailing slash, and the requested file name is simply
  // appended to it.
  URLSetting::SERVER_RESOURCE_URL = server->baseUrl() + P("");
  auto* download = mgr->DownloadAssetBundleAsync("channel_name.bytes");
  Await(download);
  EXPECT_EQ(download->url(), server->baseUrl() + P("channel_name.bytes"));
  EXPECT_EQ(download->text(), "NativeLocal");
  download->Dispose();
  URLSetting::SERVER_RESOURCE_URL.clear();
}

TEST_F(Manager, FailedBundleIsCachedAsNullAndItsLoadersFinish) {
  Initialize();
  server->FailFile(P(kAtlas), 500, 1);
  auto* view = mgr->LoadAssetAsync("UI/Prefabs/View/UILaunch.prefab");
  Await(view);
  EXPECT_NE(view->asset, nullptr);  // its own bundle came
  view->Dispose();
  // Loaded means that a cache entry exists, not that there is a bundle behind it. Callers have to
  // check the pointer as well.
  EXPECT_TRUE(mgr->IsAssetBundleLoaded(kAtlas));
  EXPECT_EQ(mgr->GetAssetBundleCache(kAtlas), nullptr);
  EXPECT_EQ(ReportsWith("HTTP/1.1 500"), 1);
  EXPECT_EQ(ReportsWith(std::string("/AssetBundles/") + kAtlas), 1);

  auto* other = mgr->LoadAssetAsync("UI/Prefabs/Common/UINoticeTip.prefab");
  Await(other);
  other->Dispose();
  EXPECT_EQ(Fetches(kAtlas), 1);  // no retry while the null entry stays

  server->FailFile(P(kConfig), 404);
  auto* items = mgr->LoadAssetAsync("Config/items.txt");
  Await(items);
  EXPECT_EQ(items->asset, nullptr);
  // The failure is cached at asset level too: the path counts as loaded with a null asset, and the
  // other asset of the same bundle reads null.
  EXPECT_TRUE(mgr->IsAssetLoaded("Config/items.txt"));
  EXPECT_EQ(mgr->GetAssetCache("Config/welcome.txt"), nullptr);
  items->Dispose();
}

TEST_F(Manager, CorruptedAndTruncatedBundlesFromTheServerReadNull) {
  Initialize();
  // The server reads from the packed folder, so overwriting the file is enough. The text opens
  // with the zip signature but has no archive behind it, so it arrives whole and fails only in the
  // bundle reader, while the cut body below fails as a web request.
  testing_support::WriteFile(packaged() / kConfig, "PK\x03\x04 this is no bundle at all");
  server->CutBodyShort(P(kCommon), 100);
  // The bundle reader complains on stderr and not through Logger, so the capture has to span both
  // loads.
  testing::internal::CaptureStderr();
  auto* items = mgr->LoadAssetAsync("Config/items.txt");
  auto* tip = mgr->LoadAssetAsync("UI/Prefabs/Common/UINoticeTip.prefab");
  ASSERT_TRUE(stepper->StepUntil([&] { return items->isDone() && tip->isDone(); }));
  std::string console = testing::internal::GetCapturedStderr();
  EXPECT_EQ(items->asset, nullptr);
  EXPECT_EQ(tip->asset, nullptr);
  EXPECT_NE(console.find("AssetBundle: cannot load"), std::string::npos);
  EXPECT_GE(ReportsWith(std::string("/AssetBundles/") + kCommon), 1);
  items->Dispose();
  tip->Dispose();
}

TEST_F(Manager, PersistentCopyIsPreferredOverThePackagedOne) {
  engine::AssetBundleBuilder b;
  // The builder takes the full project path, while the manager is asked for the same asset by its
  // path below the package folder.
  b.Add("Assets/AssetsPackage/Config/items.txt", std::string_view("from the download folder"));
  auto bytes = b.Build();
  testing_support::WriteFile(persistent() / kConfig, std::string(bytes.begin(), bytes.end()));
  Initialize();
  auto* items = mgr->LoadAssetAsync("Config/items.txt");
  Await(items);
  EXPECT_EQ(Text(items->asset), "from the download folder");
  // No request reached the server, so the text came from the file in the persistent folder.
  EXPECT_EQ(Fetches(kConfig), 0);
  items->Dispose();
}

TEST_F(Manager, CleanupWaitsForRequestsInFlight) {
  Initialize();
  // The delay keeps the bundle request in flight while Cleanup starts; with a quick answer there
  // might be nothing left to wait for.
  server->SetDelayMs(150);
  auto* loader = mgr->LoadAssetBundleAsync(kConfig);
  bool cleaned = false;
  // The routine gets its data as parameters, which are copied into the coroutine frame. Captures
  // would live in the temporary lambda, which is gone after this statement while the routine runs
  // on for several frames.
  auto co = mgr->StartCoroutine([](AssetBundleManager* m, bool* done) -> engine::Routine {
    co_await m->Cleanup();
    *done = true;
  }(mgr, &cleaned));
  stepper->Step(2);
  EXPECT_FALSE(cleaned);
  EXPECT_TRUE(mgr->IsProsessRunning());
  ASSERT_TRUE(stepper->StepUntil([&] { return cleaned; }));
  // Cleanup lets the pending load finish first and then empties everything, including the resident
  // marks, which a plain unload leaves alone. The loader still belongs to the caller and is
  // disposed afterwards.
  EXPECT_TRUE(loader->isDone());
  EXPECT_FALSE(mgr->IsAssetLoaded("Config/items.txt"));
  EXPECT_FALSE(mgr->IsAssetBundleLoaded(kAtlas));
  EXPECT_FALSE(mgr->IsAssetBundleResident(kAtlas));
  EXPECT_EQ(mgr->GetReferenceCount(kConfig), 0);
  loader->Dispose();
}

TEST_F(Manager, InitializeWithoutManifestOrMapReportsAndStaysUsable) {
  server->FailFile(P("AssetBundles"), 404);
  server->FailFile(P("assetsmap_bytes.assetbundle"), 404);
  // Started directly, because the fixture's Initialize clears the very reports that are counted
  // here.
  Run(mgr->Initialize());
  EXPECT_EQ(ReportsWith("Manifest LoadFromAssetbundle assetbundle null!"), 1);
  EXPECT_EQ(ReportsWith("AssetBundleManager Initialize: no manifest"), 1);
  EXPECT_EQ(ReportsWith("AssetBundleManager Initialize: no asset path map"), 1);
  Logger::ResetReportState();
  EXPECT_EQ(mgr->curManifest().Length(), 0);
  // Without the path map no bundle can be found for an asset, so the caller gets null instead of a
  // loader. Loading by bundle name does not need the map.
  EXPECT_EQ(mgr->LoadAssetAsync("Config/items.txt"), nullptr);
  EXPECT_EQ(ReportsWith("No assetbundle at asset path :Config/items.txt"), 1);
  auto* loader = mgr->LoadAssetBundleAsync(kConfig);  // still loads, without dependencies
  Await(loader);
  EXPECT_NE(loader->assetbundle, nullptr);
  loader->Dispose();
}

TEST_F(Manager, ReferenceCountsAndUnloading) {
  Initialize();
  // Lowering a count that was never raised yields -1 and leaves no negative count behind. Counts
  // go purely by name, so no bundle has to exist.
  EXPECT_EQ(mgr->DecreaseReferenceCount("nothing"), -1);
  EXPECT_EQ(mgr->GetReferenceCount("nothing"), 0);
  EXPECT_EQ(mgr->IncreaseReferenceCount("x"), 1);
  EXPECT_EQ(mgr->IncreaseReferenceCount("x"), 2);
  EXPECT_EQ(mgr->DecreaseReferenceCount("x"), 1);
  EXPECT_EQ(mgr->DecreaseReferenceCount("x"), 0);
  EXPECT_EQ(mgr->GetReferenceCount("x"), 0);

  auto* view = mgr->LoadAssetAsync("UI/Prefabs/View/UILaunch.prefab");
  Await(view);
  view->Dispose();
  ASSERT_TRUE(mgr->IsAssetBundleLoaded(kAtlas));
  EXPECT_FALSE(mgr->UnloadAssetBundle(kAtlas));  // resident
  EXPECT_TRUE(mgr->IsAssetBundleLoaded(kAtlas));
  // Taken from the bundle beforehand to show that the unload with true also destroys assets that
  // are still held outside.
  auto sprite = mgr->GetAssetBundleCache(kAtlas)->LoadAsset("Assets/AssetsPackage/UI/Atlas/common/bg.png");
  // This call looks at the reference count and not at residency, so it removes a resident bundle
  // that the plain unload has just refused.
  EXPECT_TRUE(mgr->UnloadUnusedAssetBundle(kAtlas, true));
  EXPECT_FALSE(mgr->IsAssetBundleLoaded(kAtlas));
  EXPECT_TRUE(sprite->IsDestroyed());
  EXPECT_TRUE(mgr->IsAssetBundleResident(kAtlas));  // residency outlives the unload

  auto* again = mgr->LoadAssetBundleAsync(kCommon);
  Await(again);
  again->Dispose();
  ASSERT_TRUE(mgr->IsAssetBundleLoaded(kAtlas));
  mgr->IncreaseReferenceCount(kAtlas);
  EXPECT_EQ(mgr->UnloadAllUnusedResidentAssetBundles(), 0);  // referenced
  mgr->DecreaseReferenceCount(kAtlas);
  mgr->AddAssetBundleCache("extra.assetbundle", nullptr);
  // The null entry counts as an unloaded bundle too: the atlas and the extra entry make 2.
  EXPECT_EQ(mgr->UnloadAllUnusedResidentAssetBundles(), 2);
  EXPECT_FALSE(mgr->IsAssetBundleLoaded(kAtlas));
  EXPECT_FALSE(mgr->IsAssetBundleLoaded("extra.assetbundle"));
}

}  // namespace

namespace {

TEST_F(Manager, PackagedRootGivenAsAPlainPathWorksTheSame) {
  // Replaces the server address set by the fixture. It has to happen before Initialize, which
  // already loads from this root.
  engine::Application::set_streamingAssetsPath((*root / sub).string());
  Initialize();
  EXPECT_TRUE(mgr->IsAssetBundleResident(kAtlas));
  auto* view = mgr->LoadAssetAsync("UI/Prefabs/View/UILaunch.prefab");
  Await(view);
  EXPECT_NE(std::dynamic_pointer_cast<engine::Prefab>(view->asset), nullptr);
  view->Dispose();
  EXPECT_TRUE(mgr->IsAssetLoaded("UI/Prefabs/View/UILaunch.prefab"));
  EXPECT_EQ(server->requestCount(), 0);
}

}  // namespace

namespace {

// Every hostile answer for a bundle ends its load with a null bundle, within the web-request limits:
// a failed request is reported, a body that arrives but is no bundle (cut at its announced length, or
// a zip that lies about its sizes) is refused by the bundle reader. The other bundles still load.
TEST_F(Manager, HostileAnswersForABundleReadNullAndAreReported) {
  // A named object, so the limits hold until the end of the test and not just for one statement.
  testing_support::ScopedWebLimits limits;
  using Mode = veldrin::serve::HttpFaults::Mode;
  const Mode modes[] = {Mode::EndlessBody,       Mode::SilentAfterHeaders, Mode::Drip,
                        Mode::ShorterThanLength, Mode::LongerThanLength,   Mode::RedirectLoop,
                        Mode::RedirectToFile,    Mode::HugeHeaders,        Mode::LyingZip};
  Initialize();
  for (const Mode mode : modes) {
    SCOPED_TRACE(static_cast<int>(mode));
    server->ClearFaults();
    server->Hostile(P(kConfig), mode);
    Logger::ResetReportState();
    testing::internal::CaptureStderr();
    auto* items = mgr->LoadAssetAsync("Config/items.txt");
    Await(items);
    const std::string console = testing::internal::GetCapturedStderr();
    EXPECT_EQ(items->asset, nullptr);
    if (mode == Mode::LongerThanLength || mode == Mode::LyingZip) {
      EXPECT_NE(console.find("AssetBundle: cannot load"), std::string::npos) << console;
    } else {
      EXPECT_GE(ReportsWith(std::string("/AssetBundles/") + kConfig), 1);
    }
    items->Dispose();
    // The failed round leaves a null bundle and null assets in the caches. Unless both are
    // removed, the next mode would be answered from the cache and never reach the server.
    mgr->UnloadAssetBundle(kConfig);
    mgr->ClearAssetsCache();
  }
  server->ClearFaults();
  auto* view = mgr->LoadAssetAsync("UI/Prefabs/View/UILaunch.prefab");
  Await(view);
  EXPECT_NE(view->asset, nullptr);
  view->Dispose();
}

}  // namespace

// The Lua environment manager on real script bundles: the loader, the entry modules, events, the pump
// and restarts.
#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/core/Player.h"
#include "engine/core/Time.h"
#include "framework/AssetBundles/CoreUtility.h"
#include "framework/Common/Logger.h"
#include "framework/Lua/LuaUpdater.h"
#include "framework/Lua/Messenger.h"
#include "framework/Lua/XLuaManager.h"
#include "tests/common/LuaTestSupport.h"
#include "tests/framework/Lua/ScriptBundle.h"

namespace {

using testing_support::ScriptBundle;

// Matches a substring in errors pending since the last Logger::ResetReportState, so a test resets
// before the step it checks; otherwise an older message could satisfy the search.
bool Logged(const std::string& text) {
  for (const auto& line : Logger::PendingErrors())
    if (line.find(text) != std::string::npos) return true;
  return false;
}
// Counts lines, not occurrences: a line that holds the text twice adds one.
int CountLogged(const std::string& text) {
  int n = 0;
  for (const auto& line : Logger::PendingErrors())
    if (line.find(text) != std::string::npos) ++n;
  return n;
}

// Scripts record what ran in the global table `trace`.
const std::map<std::string, std::string> kScripts = {
    {"Common/Main.lua", R"(
      trace = trace or {}
      trace[#trace + 1] = 'main'
      frames = 0
      function Update(dt, unscaled)
        frames = frames + 1
        if failEvery then error('update failed') end
      end
    )"},
    {"luabind/HotfixMain.lua", R"(
      HotfixMain = {}
      function HotfixMain.Start() trace[#trace + 1] = 'hotfix start' end
      function HotfixMain.Stop() trace[#trace + 1] = 'hotfix stop' end
    )"},
    {"GameMain.lua", R"(
      trace[#trace + 1] = 'gamemain loaded'
      GameMain = {}
      function GameMain.Start() trace[#trace + 1] = 'start' end
      function GameMain.OnLevelWasLoaded() trace[#trace + 1] = 'level' end
      function GameMain.OnApplicationQuit() trace[#trace + 1] = 'quit' end
    )"},
    {"Plain.lua", "return 'plain module'"},
};

// SetUp packs kScripts into a bundle, loads it and takes the manager. Common.Main has not run at
// that point, so tests that need `trace` or `frames` call OnInit first.
class XLuaManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Logger::ResetReportState();
    ASSERT_EQ(ScriptBundle::Pack(dir.path(), kScripts, key), "");
    ASSERT_TRUE(ScriptBundle::Load(dir.path(), stepper));
    mgr = XLuaManager::Instance();
    // Drops whatever packing, loading and creating the manager logged, so tests can compare the
    // error count with zero.
    Logger::ResetReportState();
  }
  // Asks the manager for its state on each call, so after Restart it evaluates in the new
  // environment. It must not be called after a successful Dispose, when GetLuaEnv() is null.
  std::string Eval(const std::string& expr) { return testing_support::Eval(mgr->GetLuaEnv()->State(), expr); }

  // Read by SetUp, which runs after the constructors, so a derived fixture can still change it in
  // its own constructor.
  std::string key;
  testing_support::TempDir dir;
  engine::Player player;
  // Built from `player`, so it has to stay declared below it: members are initialized in
  // declaration order.
  testing_support::FrameStepper stepper{player};
  XLuaManager* mgr = nullptr;
};

TEST_F(XLuaManagerTest, LoaderMapsModuleNamesToStoredScripts) {
  std::string name = "Common.Main";
  const std::string packagePath = "Lua/" + CoreLib::CoreUtility::pathMapper("Common/Main.lua") + ".bytes";
  EXPECT_EQ(XLuaManager::ScriptPackagePath("Common/Main.lua"), packagePath);
  // "Lua/" takes 4 characters and ".bytes" takes 6, which leaves 32 for the mapped name.
  ASSERT_EQ(packagePath.size(), 4u + 32u + 6u);
  // The loader rewrites its argument in place, from "Common.Main" to "Common/Main.lua", so it
  // needs a named string and not a literal.
  auto bytes = XLuaManager::CustomLoader(name);
  EXPECT_EQ(name, "Common/Main.lua");
  ASSERT_TRUE(bytes.has_value());
  EXPECT_NE(std::string(bytes->begin(), bytes->end()).find("trace[#trace + 1] = 'main'"), std::string::npos);

  std::string plain = "Plain";
  ASSERT_TRUE(XLuaManager::CustomLoader(plain).has_value());
  EXPECT_EQ(plain, "Plain.lua");
  EXPECT_EQ(Eval("require('Plain')"), "plain module");

  // Not in the map; in the map but not in the asset cache.
  std::string missing = "No.Such.Module";
  EXPECT_FALSE(XLuaManager::CustomLoader(missing).has_value());
  EXPECT_TRUE(Logged("MapAssetPath failed : " + XLuaManager::ScriptPackagePath("No/Such/Module.lua")));
  // Scripts get the bytes (nil here) and the rewritten name.
  EXPECT_EQ(Eval("(function() local b, n = host.XLuaManager.CustomLoader('No.Such.Module') "
                 "return tostring(b) .. ' ' .. n end)()"),
            "nil No/Such/Module.lua");
  auto* assets = AssetBundles::AssetBundleManager::Instance();
  // Emptying the cache leaves the path map alone: GameMain still maps to a path but has no bytes,
  // which gives a different message from the unmapped module above. This stays last because later
  // script loads would fail as well.
  assets->ClearAssetsCache();
  std::string gone = "GameMain";
  EXPECT_FALSE(XLuaManager::CustomLoader(gone).has_value());
  EXPECT_TRUE(Logged("Load lua script failed : " + XLuaManager::ScriptPackagePath("GameMain.lua") +
                     ", You should preload lua assetbundle first!!!"));
  // The failing require surfaces in Lua and is logged by SafeDoString.
  Logger::ResetReportState();
  mgr->LoadScript("GameMain");
  EXPECT_TRUE(Logged("luabind exception : "));
  EXPECT_TRUE(Logged("module 'GameMain' not found"));
}

TEST_F(XLuaManagerTest, EntryModulesEventsAndThePump) {
  // Events before StartGame do not reach the script.
  player.LoadScene("Other");
  mgr->OnInit();
  mgr->StartHotfix(false);
  EXPECT_FALSE(mgr->HasGameStart());
  player.LoadScene("Again");
  mgr->StartGame();
  // The second call adds another 'start' to the trace but no second 'gamemain loaded'.
  mgr->StartGame();  // loads once, starts twice
  EXPECT_TRUE(mgr->HasGameStart());
  player.LoadScene("Third");
  // Three scenes were loaded, yet 'level' appears once: only "Third" came after StartGame.
  EXPECT_EQ(Eval("table.concat(trace, ',')"), "main,hotfix start,gamemain loaded,start,start,level");

  stepper.Step(3);
  // Main.lua sets `frames` to 0 when it loads, so 3 also shows that the scene loads above ran no
  // Update.
  EXPECT_EQ(Eval("frames"), "3");
  ASSERT_NE(mgr->luaUpdater(), nullptr);
  EXPECT_TRUE(mgr->luaUpdater()->HasUpdate());
  // Main.lua defines a global Update and no late counterpart, so only the first is bound.
  EXPECT_FALSE(mgr->luaUpdater()->HasLateUpdate());

  mgr->SafeDoString("failEvery = true");
  Logger::ResetReportState();
  stepper.Step(2);
  // One error for each of the two frames: a failing Update stays bound and is called again on the
  // next frame.
  EXPECT_EQ(CountLogged("luaUpdate err : "), 2);
  EXPECT_TRUE(Logged("update failed"));
  // Update increments `frames` before it raises the error, so the failing frames count too: 3 + 2
  // = 5.
  EXPECT_EQ(Eval("frames"), "5");

  // A script error never reaches the caller.
  Logger::ResetReportState();
  mgr->SafeDoString("error('boom')");
  EXPECT_TRUE(Logged("luabind exception : [string \"chunk\"]:1: boom\n stack traceback:"));

  // The quit reaches the game script.
  mgr->SafeDoString("failEvery = false");
  engine::Application::Quit();
  stepper.Step(1);
  EXPECT_EQ(Eval("trace[#trace]"), "quit");
}

// The full collection runs on every 100th frame and on no other. The live heap (7.7 M array slots to
// mark) is large enough that the per-frame housekeeping cannot finish a collection cycle on its own
// within 99 frames, so garbage made one frame past a multiple of 100 is collected at the next
// multiple, not before.
TEST_F(XLuaManagerTest, FullCollectionRunsOnEveryHundredthFrameOnly) {
  mgr->SafeDoString(R"(
    ballast = {}
    for i = 1, 15000 do
      local t = {}
      for j = 1, 512 do t[j] = j end
      ballast[i] = t
    end
  )");
  // The first multiple of 100 strictly above the current frame: frame 37 gives 100, and frame 100
  // gives 200.
  const std::int64_t next = (engine::Time::frameCount() / 100 + 1) * 100;
  // Stops one frame past that multiple. From frame 37 it takes 100 + 1 - 37 = 64 steps and ends on
  // 101.
  stepper.Step(static_cast<int>(next + 1 - engine::Time::frameCount()));
  ASSERT_EQ(engine::Time::frameCount(), next + 1);
  // Nothing refers to the table once the chunk ends, so its finalizer records the frame of the
  // collection that finds it. __gc must already be in the metatable when setmetatable runs, or Lua
  // does not mark the table for finalization.
  mgr->SafeDoString("setmetatable({}, {__gc = function() collectedAt = host.engine.Time.frameCount end})");
  lua_State* L = mgr->GetLuaEnv()->State();
  std::int64_t collectedAt = 0;
  // The expected collection is 99 steps away, from next + 1 to next + 100. The bound of 150 turns
  // a missing collection into a failed check instead of an endless loop.
  for (int i = 0; i < 150 && collectedAt == 0; ++i) {
    stepper.Step(1);
    lua_getglobal(L, "collectedAt");
    // The global is nil until the finalizer runs, and lua_tointeger turns nil into 0, which keeps
    // the loop going.
    collectedAt = lua_tointeger(L, -1);
    lua_pop(L, 1);
  }
  EXPECT_EQ(collectedAt, next + 100);
  mgr->SafeDoString("ballast = nil");
}

TEST_F(XLuaManagerTest, RestartReleasesEveryCallback) {
  mgr->OnInit();
  mgr->StartHotfix(false);
  // Leaves several things for the restart to release: a listener, a coroutine whose condition
  // never becomes true, and a pooled stream held by a global.
  mgr->SafeDoString(R"(
    local M = host.XLuaMessenger
    M.MessageNameTypeMap:Set('Restart.Event', host.XLuaHelper.MakeGenericCallbackType('Int32'))
    M.AddListener('Restart.Event', M.CreateDelegate('Restart.Event', function(n) trace[#trace + 1] = n end))
    local runner = host.XLuaHelper.AddMissingComponent(host.engine.GameObject('Runner'), host.CoroutineRunner)
    runner:YieldAndCallback(function() return false end, function() trace[#trace + 1] = 'never' end)
    keep = host.CustomDataStruct.StreamBufferPool.GetStream(8, true, true)
  )");
  // The argument is an int32_t to match the 'Int32' callback type the script registered for this
  // event.
  Messenger::Broadcast("Restart.Event", std::int32_t{4});
  EXPECT_EQ(Eval("trace[#trace]"), "4");
  luabind::LuaEnv* old = mgr->GetLuaEnv();
  EXPECT_GT(old->LiveReferences(), 0u);
  Logger::ResetReportState();

  mgr->Restart();
  // The streamed text is evaluated only when the check fails, so element 0 is not read from an
  // empty list.
  EXPECT_EQ(Logger::pendingErrorCount(), 0u) << Logger::PendingErrors()[0];
  ASSERT_NE(mgr->GetLuaEnv(), nullptr);
  EXPECT_FALSE(mgr->HasGameStart());
  EXPECT_EQ(Messenger::Find("Restart.Event"), nullptr);  // the old script's listener went with it
  EXPECT_EQ(Eval("table.concat(trace, ',')"), "main");   // a fresh environment ran Common.Main again
  stepper.Step(2);
  EXPECT_EQ(Eval("frames"), "2");  // the pump is bound to the new environment
  mgr->StartHotfix(false);
  EXPECT_EQ(Eval("trace[#trace]"), "hotfix start");

  mgr->Dispose();
  EXPECT_EQ(mgr->GetLuaEnv(), nullptr);
  mgr->SafeDoString("error('no environment')");  // does nothing
  mgr->StartGame();
  EXPECT_FALSE(mgr->HasGameStart());
  // The log was last reset before Restart, so this covers the restart, the disposal and both calls
  // made without an environment.
  EXPECT_EQ(Logger::pendingErrorCount(), 0u);
}

TEST_F(XLuaManagerTest, ScriptsReachTheResourceManagerAndTheLuaManager) {
  const std::string stored = XLuaManager::ScriptPackagePath("Plain.lua");
  // Every answer is turned into a string because table.concat rejects booleans. `running` is read
  // before LoadAssetAsync, and the loader's values are taken before its Dispose.
  mgr->SafeDoString("stored = '" + stored + "'\n" + R"(
    local M = host.AssetBundles.AssetBundleManager.Instance
    local X = host.XLuaManager.Instance
    local ok, bundle, asset = M:MapAssetPath(stored)
    local running = M.IsProsessRunning
    local loader = M:LoadAssetAsync(stored)
    answers = {
      tostring(ok), bundle, asset, tostring(M:IsAssetBundleLoaded(X.AssetbundleName)),
      tostring(M:IsAssetBundleResident(X.AssetbundleName)), host.AssetBundles.AssetBundleManager.ManifestBundleName,
      table.concat(M.curManifest:GetAllAssetBundleNames(), '+'), tostring(loader:IsDone()),
      tostring(#loader.asset.bytes % 4 == 0), tostring(X.HasGameStart), tostring(running),
    }
    loader:Dispose()
    local gone = host.XLuaManager.CustomLoader('No.Such')
    answers[#answers + 1] = tostring(gone) .. ',' .. select(2, host.XLuaManager.CustomLoader('No.Such'))
  )");
  // The first "true true" after the path is loaded and resident; the second is the loader done
  // without a frame step and a byte count divisible by four. The two "false" are HasGameStart and
  // `running`.
  EXPECT_EQ(Eval("table.concat(answers, ' ')"),
            "true lua.assetbundle " + stored +
                " true true AssetBundles assetsmap_bytes.assetbundle+lua.assetbundle true true "
                "false false nil,No/Such.lua");

  // A script cannot close the environment it runs in, neither through the manager nor by destroying
  // the object that carries it.
  const std::pair<std::string, std::string> refused[] = {
      {"host.XLuaManager.Instance:Restart()", "Restart cannot run from a script of the environment it closes"},
      {"host.engine.Object.DestroyImmediate(host.engine.GameObject.Find('Boot'))",
       "DestroyImmediate cannot run from a script of the environment it closes"},
      {"host.engine.Object.DestroyImmediate(host.engine.GameObject.Find('XLuaManager'))",
       "DestroyImmediate cannot run from a script of the environment it closes"},
  };
  for (const auto& [chunk, text] : refused) {
    // Two rows expect the same text, so without this reset the message of one could satisfy the
    // check of the next.
    Logger::ResetReportState();
    mgr->SafeDoString(chunk);
    EXPECT_TRUE(Logged(text)) << chunk;
    ASSERT_NE(mgr->GetLuaEnv(), nullptr) << chunk;
    EXPECT_EQ(Eval("1 + 1"), "2") << chunk;
  }
  // Other objects still go at once.
  mgr->SafeDoString("host.engine.Object.DestroyImmediate(host.engine.GameObject('Spare'))");
  // No frame is stepped between the destruction and this lookup.
  EXPECT_EQ(Eval("host.engine.GameObject.Find('Spare')"), "nil");
}

TEST_F(XLuaManagerTest, HandlersBoundToTheManagerOutliveItSafely) {
  mgr->SafeDoString(R"(
    local M, H = host.XLuaMessenger, host.XLuaHelper
    M.AddListener('Bound.Event', H.CreateActionDelegate(host.XLuaManager.Instance, 'StopHotfix'))
  )");
  ASSERT_NE(Messenger::Find("Bound.Event"), nullptr);
  mgr->DestroySelf();
  stepper.Step(1);
  // The listener is still registered, but its target is gone, so the broadcast throws instead of
  // calling StopHotfix.
  EXPECT_THROW(Messenger::BroadcastValues("Bound.Event", {}), std::invalid_argument);
  Messenger::RemovedUIMgrOnBroad("Bound.Event");
}

TEST_F(XLuaManagerTest, DisposeFailureIsLoggedAndKeepsTheEnvironment) {
  lua_State* L = mgr->GetLuaEnv()->State();
  lua_newtable(L);
  // The reference keeps the table alive after the pop, and its presence makes the first Dispose
  // fail.
  auto held = std::make_unique<luabind::LuaRef>(L, -1);  // a reference the framework does not know of
  lua_pop(L, 1);
  mgr->Dispose();
  EXPECT_TRUE(Logged("luabind exception : "));
  ASSERT_NE(mgr->GetLuaEnv(), nullptr);
  // Released while the environment still exists; the second Dispose then succeeds, so a failed one
  // can be retried.
  held.reset();
  Logger::ResetReportState();
  mgr->Dispose();
  EXPECT_EQ(mgr->GetLuaEnv(), nullptr);
  EXPECT_EQ(Logger::pendingErrorCount(), 0u);
}

class WrongKeyTest : public XLuaManagerTest {
 protected:
  // Only Pack receives the key; Load and the manager are not told of the change.
  WrongKeyTest() { key = "AnotherKey123456"; }
};

TEST_F(WrongKeyTest, ScriptsEncodedWithAnotherKeyDoNotLoad) {
  std::string name = "Common.Main";
  EXPECT_FALSE(XLuaManager::CustomLoader(name).has_value());  // the decoder answers null
  mgr->OnInit();
  EXPECT_TRUE(Logged("module 'Common.Main' not found"));
  // Common.Main never ran, so no Update was defined, though OnInit still created the updater.
  EXPECT_FALSE(mgr->luaUpdater()->HasUpdate());
}

}  // namespace

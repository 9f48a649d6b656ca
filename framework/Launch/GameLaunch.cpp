/*
 * Brings the game up as a chain of coroutines: Start begins GuardedLaunch, which awaits Launch,
 * which awaits one helper per stage, so a stage ends before the next begins. The helpers hand
 * results back through reference parameters, the singletons or failure_, and Launch reads failure_
 * after the channel stage to decide whether to go on. Exhausted memory or system resources reach
 * GuardedLaunch as exceptions, and OutOfResources then closes the launch.
 */
#include "framework/Launch/GameLaunch.h"

#include <new>
#include <system_error>

#include "engine/assets/Prefab.h"
#include "engine/core/Console.h"
#include "engine/core/GameObject.h"
#include "engine/core/Screen.h"
#include "engine/ui/RectTransform.h"
#include "framework/AssetBundles/AssetBundleManager.h"
#include "framework/AssetBundles/AssetBundleRoots.h"
#include "framework/AssetBundles/AssetBundleUtility.h"
#include "framework/Common/GameManager.h"
#include "framework/Common/GameUtility.h"
#include "framework/Common/Logger.h"
#include "framework/Common/LoggerHelper.h"
#include "framework/GameChannel/ChannelManager.h"
#include "framework/Launch/AudioManager.h"
#include "framework/Launch/LuaExports.h"
#include "framework/Lua/XLuaManager.h"
#include "framework/Update/AssetbundleUpdater.h"
#include "framework/Update/BuildUtils.h"
#include "framework/Update/PersistentFolderLock.h"
#include "framework/Update/UINoticeTip.h"
#include "framework/Update/UpdateStaging.h"

using AssetBundles::AssetBundleManager;
using AssetBundles::AssetBundleUtility;
using GameChannel::ChannelManager;

void GameLaunch::Start() {
  // Memory or a thread that cannot be had ends the launch with the reason, never in a silent wait.
  try {
    // GuardedLaunch's own try block does not cover the making of its coroutine frame, so that
    // allocation is caught here.
    StartCoroutine(GuardedLaunch());
  } catch (const std::bad_alloc&) {
    OutOfResources("out of memory");
  }
}

void GameLaunch::OutOfResources(const char* why) {
  failure_ = std::string("the launch cannot go on: ") + why;
  updater_.reset();
  finished_ = true;
}

engine::Routine GameLaunch::GuardedLaunch() {
  const char* why = nullptr;
  try {
    co_await Launch();
  } catch (const std::bad_alloc&) {
    // Only a pointer to a literal is kept here, so noting the reason needs no memory; other
    // exception types pass through.
    why = "out of memory";
  } catch (const std::system_error&) {
    why = "a thread or a system resource could not be had";
  }
  if (why != nullptr) OutOfResources(why);
}

void GameLaunch::Fail(std::string why) {
  // Logged first, because the next line may move the text away; a later failure is logged but does
  // not replace the first.
  Logger::LogError(why);
  if (failure_.empty()) failure_ = std::move(why);
}

engine::Routine GameLaunch::Launch() {
  engine::Screen::set_sleepTimeout(engine::SleepTimeout::NeverSleep);
  Audio::AudioManager::Instance()->Startup();
  LoggerHelper::Instance()->Startup();
  // One copy of the game at a time reads and updates the persistent folder.
  if (!PersistentFolderLock::TryAcquire()) {
    waitingForFolder_ = true;
    engine::Console::LogWarning(PersistentFolderLock::BusyMessage);
    // The poll that answers true has already taken the lock, so nothing acquires it again
    // afterwards.
    co_await engine::WaitUntil{[] { return PersistentFolderLock::TryAcquire(); }};
    waitingForFolder_ = false;
  }
  AssetBundles::AssetBundleRoots::set_packagedOnly(false);
  if (!AssetbundleUpdater::CompleteInterruptedSwitchOver()) {
    // Half-moved content cannot be trusted and the folder may not even be writable: the package's own
    // content is consistent, so the game runs on it and the folder is left as it is (the next
    // switch-over replaces the journal).
    const std::string why = "the persistent folder holds an unfinished update that cannot be completed (" +
                            UpdateStaging::JournalPath() + "); the game runs on the package's own content";
    engine::Console::LogWarning(why);
    Logger::LogError("GameLaunch: " + why);
    AssetBundles::AssetBundleRoots::set_packagedOnly(true);
  }

  co_await InitAppVersion();
  co_await InitChannel();
  // Only InitChannel can have set failure_ by now; an unfinished switch-over was just logged, so
  // it does not stop the launch here.
  if (!failure_.empty()) {
    finished_ = true;
    co_return;
  }
  co_await AssetBundleManager::Instance()->Initialize();
  co_await LoadScripts();

  co_await LoadTemplate(launchPrefabPath, "launchPrefab", launchPrefab_);
  if (launchPrefab_) {
    engine::GameObject* screen = InstantiateGameObject(*launchPrefab_);
    updater_ = engine::Handle<AssetbundleUpdater>(screen->AddComponent<AssetbundleUpdater>());
  } else {
    // Set directly rather than through Fail, because LoadTemplate has already logged the loss; the
    // notice dialog is still loaded.
    failure_ = std::string("no launch screen (") + launchPrefabPath + "): the update check cannot start";
  }
  co_await engine::NextFrame{};

  co_await LoadTemplate(noticeTipPrefabPath, "noticeTipPrefab", noticeTipPrefab_);
  if (noticeTipPrefab_) UINoticeTip::Instance()->set_UIObject(InstantiateGameObject(*noticeTipPrefab_));

  // The handle is read again after the waits instead of carrying a raw pointer across them; it is
  // null when no launch screen was made.
  if (AssetbundleUpdater* updater = updater_.get()) updater->StartCheckUpdate();
  finished_ = true;
}

// Text and error are written after a wait, so they must outlive it; callers pass locals of their
// own suspended frames. Without a request, text is empty and error keeps the caller's value.
engine::Routine GameLaunch::ReadPackagedText(const char* file, std::string& text, std::string* error) {
  AssetBundles::ResourceWebRequester* request = AssetBundleManager::Instance()->RequestAssetFileAsync(file, true);
  text.clear();
  if (request == nullptr) co_return;
  co_await request;
  text = request->text();
  if (error) *error = request->error();
  request->Dispose();
}

engine::Routine GameLaunch::InitAppVersion() {
  std::string packaged;
  co_await ReadPackagedText(BuildUtils::AppVersionFileName, packaged);
  ChannelManager::Instance()->appVersion = packaged;
  if (AssetBundles::AssetBundleRoots::packagedOnly()) co_return;  // the folder is not touched
  const std::string copyPath = AssetBundleUtility::GetPersistentDataPath(BuildUtils::AppVersionFileName);
  // A missing or unreadable copy reads as empty, which skips the deletion and just writes the
  // packaged version.
  const std::string copy = GameUtility::SafeReadAllText(copyPath).value_or("");
  if (!copy.empty() && BuildUtils::CheckIsNewVersion(copy, packaged)) {
    // A newer application was installed: what the older one downloaded goes.
    GameUtility::SafeDeleteDir(AssetBundleUtility::GetPersistentDataPath());
  }
  // Written after the deletion, which would otherwise take the new copy with the rest of the
  // folder.
  GameUtility::SafeWriteAllText(copyPath, packaged);
}

engine::Routine GameLaunch::InitChannel() {
  if (!GameManager::Instance()->NeedHotUpdate) {
    ChannelManager::Instance()->Init(GameChannel::ChannelType::NativeLocal);
    co_return;
  }
  std::string text;
  std::string error;
  co_await ReadPackagedText(BuildUtils::ChannelNameFileName, text, &error);
  const std::optional<GameChannel::ChannelType> type = GameChannel::ParseChannelType(text);
  // Tested before the parse result, so a failed read is reported as such and not as an unknown
  // channel.
  if (!error.empty()) {
    Fail(std::string("GameLaunch: ") + BuildUtils::ChannelNameFileName + " could not be read: " + error);
    co_return;
  }
  if (!type) {
    Fail(std::string("GameLaunch: ") + BuildUtils::ChannelNameFileName + " names no channel type: \"" + text + "\"");
    co_return;
  }
  ChannelManager::Instance()->Init(*type);
}

engine::Routine GameLaunch::LoadScripts() {
  XLuaManager::SetExportRegistration(&LuaExports::RegisterAll);
  XLuaManager* lua = XLuaManager::Instance();
  lua->Startup();
  const std::string name = lua->AssetbundleName();
  AssetBundleManager* resources = AssetBundleManager::Instance();
  resources->SetAssetBundleResident(name, true);
  // A null loader only skips the wait; the Lua steps below run either way.
  if (AssetBundles::BaseAssetBundleAsyncLoader* loader = resources->LoadAssetBundleAsync(name)) {
    co_await loader;
    loader->Dispose();
  }
  lua = XLuaManager::Instance();  // the manager may not be held across a wait
  lua->OnInit();
  lua->StartHotfix(false);
}

engine::Routine GameLaunch::LoadTemplate(const char* path, const char* what, std::shared_ptr<engine::Prefab>& out) {
  out.reset();
  AssetBundles::BaseAssetAsyncLoader* loader =
      AssetBundleManager::Instance()->LoadAssetAsync(path, &typeid(engine::Prefab));
  if (loader != nullptr) {
    co_await loader;
    out = std::dynamic_pointer_cast<engine::Prefab>(loader->asset);
    loader->Dispose();
  }
  // One message covers three cases: no loader, nothing loaded, or an asset that is not a Prefab,
  // for which the cast gives null.
  if (!out) Logger::LogError(std::string("LoadAssetAsync ") + what + " err : " + path);
}

engine::GameObject* GameLaunch::InstantiateGameObject(const engine::Prefab& prefab) {
  engine::GameObject* go = engine::Object::Instantiate(prefab);
  if (engine::GameObject* layer = engine::GameObject::Find(launchLayerPath)) go->SetParent(layer, true);
  if (auto* rect = go->GetComponent<engine::RectTransform>()) {
    // Comes after the parenting, as these values are relative to the parent. Zero offsets put the
    // corners on the anchors, so a prefab anchored from (0,0) to (1,1) takes the layer's size.
    rect->set_offsetMin({0, 0});
    rect->set_offsetMax({0, 0});
    rect->set_localScale(engine::Vector3::one());
    rect->set_localPosition({0, 0, 0});
  }
  return go;
}

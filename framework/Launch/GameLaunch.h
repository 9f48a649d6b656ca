// GameLaunch: the entry behaviour of the first scene. Its start routine brings the game-wide managers up
// in a fixed order and hands over to the hot-update driver:
//   1. screen kept awake; AudioManager and LoggerHelper started; the persistent folder's lock taken
//      (PersistentFolderLock: while another copy holds it, waitingForFolder() is true and the launch
//      waits); an update switch-over that an earlier run left unfinished is completed (before anything
//      reads the persistent root); one that cannot be completed leaves the folder untouched and the
//      resource manager on the package's own content (AssetBundleRoots::packagedOnly), said on the
//      console;
//   2. the packaged "app_version.bytes": when it is newer than the persistent copy the whole persistent
//      root is deleted; the copy is then rewritten and the channel's appVersion set;
//   3. the channel: named by the packaged "channel_name.bytes" when hot update is on, NativeLocal
//      otherwise;
//   4. the resource manager initialised; 5. the Lua environment, its script bundle resident, the common
//      main and hot-fix modules;
//   6. the launch screen placed under "UIRoot/LuanchLayer" with an AssetbundleUpdater on it; 7. one
//      frame; 8. the notice dialog placed under the same layer and handed to UINoticeTip; 9. the update
//      check started.
// A template that does not load is logged and the launch goes on without it (no launch screen: no
// update check). With hot update on, a channel text that names no channel type ends the launch after
// step 3: the channel decides every server address, so the launch does not guess one.
// failure() names what ended or crippled the launch (empty while all went well); finished() is true once
// the routine has ended. Nothing calls into the behaviour afterwards. Main thread only.
#pragma once

#include <string>

#include "engine/core/Behaviour.h"
#include "engine/core/Handle.h"
#include "engine/core/Routine.h"

class AssetbundleUpdater;
namespace engine {
class GameObject;
class Prefab;
}  // namespace engine

class GameLaunch : public engine::Behaviour {
 public:
  static constexpr const char* launchPrefabPath = "UI/Prefabs/View/UILaunch.prefab";
  static constexpr const char* noticeTipPrefabPath = "UI/Prefabs/Common/UINoticeTip.prefab";
  static constexpr const char* launchLayerPath = "UIRoot/LuanchLayer";

  bool finished() const { return finished_; }
  bool waitingForFolder() const { return waitingForFolder_; }
  const std::string& failure() const { return failure_; }
  AssetbundleUpdater* updater() const { return updater_.get(); }

 protected:
  void Start() override;

 private:
  engine::Routine Launch();
  engine::Routine GuardedLaunch();
  void OutOfResources(const char* why);
  engine::Routine InitAppVersion();
  engine::Routine InitChannel();
  engine::Routine LoadScripts();
  // Loads a UI template; null (logged with `what`) when it does not load.
  engine::Routine LoadTemplate(const char* path, const char* what, std::shared_ptr<engine::Prefab>& out);
  static engine::GameObject* InstantiateGameObject(const engine::Prefab& prefab);
  // The packaged file's text ("" when it was not read); `error`, when given, receives the request's error.
  engine::Routine ReadPackagedText(const char* file, std::string& text, std::string* error = nullptr);
  void Fail(std::string why);

  std::shared_ptr<engine::Prefab> launchPrefab_;
  std::shared_ptr<engine::Prefab> noticeTipPrefab_;
  engine::Handle<AssetbundleUpdater> updater_;
  bool finished_ = false;
  bool waitingForFolder_ = false;
  std::string failure_;
};

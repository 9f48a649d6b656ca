// AssetbundleUpdater: the hot-update driver on the launch screen. It asks the update server (or, for an
// internal channel, a resource server) which application and resource versions are current, sends the
// player to the store for a newer application, closes the game when the service is closed, brings the
// resources up to date, and finally hands over to the store login, after which the scripts start the
// game proper (RealStartGame). Every network or download failure shows a one-button retry notice and
// repeats the failed step on the press, without limit. Memory or a thread that cannot be had ends the
// check with `failure` set instead (the game does not start); nothing else here is fatal. Main thread
// only.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Handle.h"
#include "engine/core/Routine.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "framework/AssetBundles/Manifest.h"
#include "framework/AssetBundles/ResourceWebRequester.h"

class AssetbundleUpdater : public engine::Behaviour {
 public:
  // Most bundle downloads in flight at once.
  static constexpr int MAX_DOWNLOAD_NUM = 5;
  // Download size (kilobytes) from which the player is asked before the update starts (an internal
  // channel always asks).
  static constexpr int UPDATE_SIZE_LIMIT = 5 * 1024 * 1024;

  // Limits on what peers control: the update reply and its wait, the size list, the server's manifest
  // (refused whole past it). Past a limit the step fails like a transport error.
  static constexpr std::size_t MAX_REPLY_BYTES = 64 * 1024;
  static constexpr std::size_t MAX_SIZE_LIST_BYTES = 16 * 1024 * 1024;
  static constexpr std::size_t MAX_MANIFEST_BYTES = 64 * 1024 * 1024;
  static constexpr int QUERY_TIMEOUT_SECONDS = 15;

  // The launch screen's status text and slider, below the updater's object (found by Awake).
  static constexpr const char* LaunchStatusPath = "ContentRoot/LoadingDesc";
  static constexpr const char* LaunchSliderPath = "ContentRoot/SliderBar";
  // The resource server list an internal channel reads.
  static constexpr const char* ServerUrlFileName = "AssetBundleServerUrl.txt";
  // The update query, appended to the channel's centre address.
  static constexpr const char* StartupPath = "gameapi/app/quessor/api/app_version/checkgame/index.php?";

  // Finishes a switch-over that an earlier run left unfinished (see UpdateStaging). The launch calls it
  // first, before anything reads the persistent root. False when one was found and could not complete.
  static bool CompleteInterruptedSwitchOver();

  // "512K" below 1024, else the size in MiB with one decimal ("1.5M").
  static std::string KBSizeToString(int kbSize);

  // Runs the whole check as one routine on this behaviour (CheckUpdateOrDownloadGame). The launch adds
  // the updater to the launch screen's object; its first frame sets the version-file paths and the first
  // status text, then the launch calls this.
  void StartCheckUpdate();
  // The channel's centre address + StartupPath ("" + StartupPath before the channel is chosen).
  std::string GetStartupUrl() const;
  // A hook the scripts' hot fixes replace to try themselves out; the host version does nothing.
  void TestHotfix() {}
  // Hands over to the store login (with the anti-addiction checks) and destroys the launch screen's
  // object half a second later.
  void StartTapLogin();
  // Starts the game proper (the scripts call it once the login is through); needs no updater.
  static void RealStartGame();

  // The routines, public so that tests and the launch can drive single steps.
  // The whole check: local versions, the update query, the store notice for a newer application (the
  // launch ends there), the resource update, then StartGame. Running out of memory or threads ends it
  // with `failure` set and a notice.
  engine::Routine CheckUpdateOrDownloadGame();
  // Reads the packaged and the persistent resource versions into clientAppVersion / clientResVersion.
  engine::Routine InitLocalVersion();
  // The resource update: the server's manifest (refused whole when its bundle names are not acceptable to
  // UpdateStaging::ManifestNamesError, it holds no manifest, or it exceeds MAX_MANIFEST_BYTES) is compared
  // with the local one (while the roots are packaged-only, with what the folder and the package really
  // hold); the changed bundles are fetched by the per-frame step, at most MAX_DOWNLOAD_NUM at once, names
  // taken from the end of the list. Each bundle is written to its partial file as it arrives and hashed
  // on the web worker's thread; it counts as finished once that hash is the server manifest's and the
  // file is staged (one rename, UpdateStaging). A partial download is kept across failures and kills
  // and continued by the next attempt. A failed bundle fails the pass, and the retry pass
  // fetches the failed names first; a pass with a failed write shows the storage notice
  // (UINoticeTip::STORAGE_FULL_TITLE), any other the network one, and a pass that failed only by hash
  // mismatches (the server's content changed) starts the resource update again from the server's
  // manifest. Bundles staged earlier with the right hash are not fetched again. The switch-over
  // (UpdateFinish) moves the staged bundles into place, then the manifest cache, then the resource
  // version; one that fails shows the storage notice.
  engine::Routine CheckGameUpdate(bool isInternal);
  // Records the versions for the channel and the reports, frees the persistent folder for other copies
  // and starts the store login (StartTapLogin).
  engine::Routine StartGame();

  // Launch screen (null handles when the objects are missing: nothing is shown then).
  engine::Handle<engine::Text> statusText;
  engine::Handle<engine::Slider> slider;

  // Versions: the persistent version files, and the versions read locally and from the update reply.
  std::string resVersionPath;
  std::string noticeVersionPath;
  std::string clientAppVersion;
  std::string clientResVersion;
  std::string serverAppVersion;
  std::string serverResVersion;

  // Update check: a newer application in the store, newer resources (always for an internal channel),
  // and the milliseconds since 1970 when the updater started (sent with the query).
  bool needDownloadGame = false;
  bool needUpdateGame = false;
  double timeStamp = 0;

  // Resource download.
  // The resource manager's manifest when the update started (it stays in force until the switch-over).
  const AssetBundles::Manifest* localManifest = nullptr;
  // The server's manifest, the names still to fetch (taken from the end), the requests in flight.
  AssetBundles::Manifest hostManifest;
  std::vector<std::string> needDownloadList;
  std::vector<AssetBundles::ResourceWebRequester*> downloadingRequest;
  std::vector<std::string> stagedList;  // names staged by this update, in the order they finished
  // Kilobytes to fetch, from the size list.
  std::int32_t downloadSize = 0;
  // Each bundle's size in kilobytes from the size list: its download may not be much longer.
  std::unordered_map<std::string, std::int32_t> bundleSizes;
  // Bundles of this pass, those finished, whether the per-frame step is fetching, whether one failed.
  std::int32_t totalDownloadCount = 0;
  std::int32_t finishedDownloadCount = 0;
  bool isDownloading = false;
  bool hasError = false;
  // What failed in the current pass: a bundle that could not be written (the storage notice then, not
  // the network one), one whose content did not match the manifest, or anything else (the network's,
  // memory). A pass that failed only by mismatches starts the update again from the server's manifest.
  bool writeFailed = false;
  bool hashMismatch = false;
  bool otherFailure = false;
  // Most downloads in flight at once during this updater's life, for diagnostics and tests.
  int peakDownloading = 0;
  // Why the update check ended without starting the game because memory or a thread could not be had
  // ("" while it did not); the launch cannot go on then.
  std::string failure;

 protected:
  void Awake() override;
  void Start() override;
  // The per-frame download step.
  void Update() override;
  void OnDestroy() override;

 private:
  engine::Routine CheckUpdate();
  void DownloadStep();
  engine::Routine GetUrlListAndCheckUpdate(bool isInternal);
  engine::Routine OutnetGetUrlList();
  engine::Routine InternalGetUrlList();
  engine::Routine DownloadServerVersion(const char* fileName, std::string& version);
  engine::Routine CheckIfNeededUpdate(bool isInternal);
  engine::Routine DownloadHostManifest(std::string assetbundleName, bool isInternal);
  engine::Routine GetDownloadAssetBundlesSize();
  bool ShowUpdatePrompt(int downloadSize) const;
  engine::Routine StartUpdate();
  engine::Routine UpdateFinish();
  engine::Routine FetchNotice();
  // Shows a one-button notice and waits for the press.
  static engine::Routine Notice(std::string_view title, std::string_view content, std::string_view button);
  // Applies the update reply; false when it is no JSON object.
  bool ApplyReply(std::string_view body);

  void SetStatus(std::string_view text);
  enum class Failure { Network, Write, HashMismatch };
  void FailDownload(const std::string& name, const std::string& url, const std::string& error,
                    Failure kind = Failure::Network);
  void FinishDownload(AssetBundles::ResourceWebRequester* request);
  void UpdateProgress();

  std::shared_ptr<bool> sdkInitCompleted;
  std::exception_ptr stepError;  // what the per-frame step threw, for the update routine
  std::string closeTitle = " ";
  std::string closeContent = " ";
  bool serviceClosed = false;
};

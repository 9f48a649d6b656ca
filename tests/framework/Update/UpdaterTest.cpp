/*
 * Runs the hot-update check end to end against a loopback server that can delay, cut, replace or
 * refuse its answers, and judges it by the notices shown, the requests received, the errors
 * reported and the files left under the persistent root. A case arranges a reply or a fault, calls
 * StartCheckUpdate, steps frames until a notice opens or the game starts, then answers with Press
 * and steps again. Logger reports, URL settings and the channel manager outlive a single player,
 * so loops that need a clean start build a new player, and reset the logger where reports are
 * counted exactly. Waits usually end on a notice as well as on the hoped-for event, so an
 * unexpected failure shows up at once instead of as a timeout.
 */
#include <sys/resource.h>

#include <csignal>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/assets/AssetBundleBuilder.h"
#include "engine/assets/Hash128.h"
#include "framework/Update/BuildUtils.h"
#include "framework/Update/UpdateStaging.h"
#include "tests/common/HostileHttp.h"
#include "tests/framework/Update/UpdaterFixture.h"

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

TEST(KBSizeToString, KilobytesBelowOneMegabyteElseOneDecimal) {
  // The pairs sit on both sides of each rounding edge: 1075 / 1024 = 1.0498 gives 1.0M while 1076
  // / 1024 = 1.0508 gives 1.1M, and 10188 gives 9.949 but 10189 gives 9.9502, hence 10.0M. There
  // is no unit above M, so 1048575 reads 1024.0M, and a negative count stays in K.
  const std::pair<int, const char*> cases[] = {{0, "0K"},      {512, "512K"},        {1023, "1023K"}, {1024, "1.0M"},
                                               {1075, "1.0M"}, {1076, "1.1M"},       {1536, "1.5M"},  {2048, "2.0M"},
                                               {-5, "-5K"},    {1048575, "1024.0M"}, {10188, "9.9M"}, {10189, "10.0M"}};
  for (const auto& [kb, text] : cases) EXPECT_EQ(AssetbundleUpdater::KBSizeToString(kb), text) << kb;
}

using UpdaterTest = UpdaterFixture;

TEST_F(UpdaterTest, NothingNewStartsTheGameWithoutFetchingResources) {
  // The offered resource version equals the packaged 1.0.0, so there is nothing to fetch. Here
  // "is_open" is the string "1", where the fixture's default reply has the number.
  Reply(R"({"app_version":"1.0.0","res_version":"1.0.0","res":")" + resUrl() + R"(","is_open":"1"})");
  updater->StartCheckUpdate();
  ASSERT_TRUE(StepToNoticeOrStart());
  EXPECT_TRUE(gameStarted()) << NoticeText();
  EXPECT_EQ(RequestsTo(kQueryPath), 1);
  const auto query = server.requestsTo(kQueryPath)[0].target;
  EXPECT_NE(query.find("?mac_id="), std::string::npos) << query;
  EXPECT_NE(query.find("&is_test=1"), std::string::npos) << query;
  // StartPlayer cleared the request log after its own start-up, so the one request counted is the
  // version query.
  EXPECT_EQ(server.requestCount(), 1u) << "no manifest, size list or bundle";
  EXPECT_EQ(ReadFile(persistent() / "res_version.bytes"), "1.0.0");
  EXPECT_EQ(GameChannel::ChannelManager::Instance()->resVersion, "1.0.0");
  EXPECT_EQ(GameChannel::ChannelManager::Instance()->noticeVersion, "1.0.0");
  EXPECT_EQ(URLSetting::SERVER_RESOURCE_URL, resUrl());
  // The two waits bracket the half second: after 25 frames the launch screen must still stand,
  // after 35 it must be gone. A change to the delay or to the stepper's frame length moves both
  // bounds.
  step->Step(25);
  EXPECT_FALSE(launchGone());
  step->Step(10);
  EXPECT_TRUE(launchGone()) << "the launch screen goes half a second after the login starts";
  ASSERT_TRUE(step->StepUntil([] { return XLuaManager::Instance()->HasGameStart(); }));
  EXPECT_EQ(GameChannel::ChannelManager::Instance()->taptapToken, "open-1") << "the store login ran";
}

TEST_F(UpdaterTest, TwelveBundlesWithOneFailureAreFetchedFiveAtATimeFromTheEndAndTheFailedOneFirstOnRetry) {
  // Bundle 10 is second in the download order (11, 10, 9, 8, 7), so its failure falls inside the
  // first group of five.
  server.FailPath("/res/" + DataBundle(10), 500, 1);
  // The rest of the first five answer later, so the failure is seen while they are still in flight.
  for (int i : {11, 9, 8, 7}) server.Delay("/res/" + DataBundle(i), std::chrono::milliseconds(300));
  // The counter is static and may hold bytes from an earlier case; zeroing it makes the check at
  // the end speak for this update alone.
  UpdateStaging::bytesHashedInSwitchOver = 0;
  updater->StartCheckUpdate();
  ASSERT_TRUE(step->StepUntil([&] { return !updater->downloadingRequest.empty() || tip->IsShowing(); }));
  std::vector<std::string> first;
  // The names are copied now because the request list changes as soon as frames are stepped again.
  for (const auto* r : updater->downloadingRequest) first.push_back(r->assetbundleName());
  EXPECT_EQ(first,
            (std::vector<std::string>{DataBundle(11), DataBundle(10), DataBundle(9), DataBundle(8), DataBundle(7)}));

  // Sampled once per frame across both passes and compared with the updater's own peak at the end,
  // so the limit of five is checked from outside as well.
  int most = 0;
  ASSERT_TRUE(step->StepUntil([&] {
    most = std::max(most, static_cast<int>(updater->downloadingRequest.size()));
    return tip->IsShowing() || gameStarted();
  }));
  ASSERT_TRUE(tip->IsShowing());
  EXPECT_EQ(NoticeTitle(), "网络错误");
  EXPECT_EQ(NoticeText(), "游戏更新失败，请确认网络已经连接！");
  EXPECT_EQ(ButtonLabel(), "重试");
  EXPECT_EQ(BundleRequests().size(), 5u) << "no new download starts after a failure";
  // Five downloads were started and one failed; the other four are allowed to finish and are
  // counted, which puts the bar at 4 / 12.
  EXPECT_EQ(updater->finishedDownloadCount, 4);
  EXPECT_EQ(
      ReportsWith("Error when downloading file : " + DataBundle(10) + "\n from url : " + resUrl() + DataBundle(10)), 1);
  EXPECT_FALSE(fs::exists(persistent() / DataBundle(11))) << "nothing lands before the switch-over";
  const float before = SliderValue();
  EXPECT_NEAR(before, 4.0f / 12, 1e-6);

  server.ClearFaults();
  Press();
  ASSERT_TRUE(step->StepUntil([&] { return !updater->downloadingRequest.empty(); }));
  // The failed bundle heads the retry, ahead of bundles 6 to 0, which were not yet started.
  EXPECT_EQ(updater->downloadingRequest.front()->assetbundleName(), DataBundle(10));
  EXPECT_GE(SliderValue(), before) << "the bar goes on from where it stood";
  ASSERT_TRUE(step->StepUntil([&] {
    most = std::max(most, static_cast<int>(updater->downloadingRequest.size()));
    return tip->IsShowing() || gameStarted();
  }));
  EXPECT_TRUE(gameStarted()) << NoticeText();
  EXPECT_EQ(most, 5);
  EXPECT_EQ(updater->peakDownloading, 5);
  // The retry takes up the downloads again without repeating the version query.
  EXPECT_EQ(RequestsTo(kQueryPath), 1);
  // Five requests in the first pass, then eight in the second (bundle 10 again and bundles 6 to
  // 0): 13 for 12 bundles, so no finished bundle is fetched twice.
  EXPECT_EQ(BundleRequests().size(), 13u);
  EXPECT_EQ(updater->finishedDownloadCount, 12);
  EXPECT_EQ(SliderValue(), 1.0f);

  for (int i = 0; i < kBundles; ++i)
    EXPECT_EQ(ReadFile(persistent() / DataBundle(i)), ReadFile(served() / DataBundle(i)));
  EXPECT_EQ(ReadFile(persistent() / "AssetBundles"), ReadFile(served() / "AssetBundles"));
  EXPECT_EQ(ReadFile(persistent() / "res_version.bytes"), "1.0.1");
  // Staged files are moved into place at the switch-over and their folder goes with it; a leftover
  // would look like an interrupted update to the next launch.
  EXPECT_FALSE(fs::exists(persistent() / UpdateStaging::FolderName));
  EXPECT_EQ(UpdateStaging::bytesHashedInSwitchOver, 0u) << "the frames went on while the staged files were hashed";
  EXPECT_EQ(updater->clientResVersion, "1.0.1");
  EXPECT_EQ(GameChannel::ChannelManager::Instance()->resVersion, "1.0.1");
  // The resource manager now works from the new manifest.
  EXPECT_EQ(AssetBundles::AssetBundleManager::Instance()->curManifest().GetAssetBundleHash(DataBundle(3)).ToString(),
            engine::Hash128::Compute(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(
                                                                       ReadFile(served() / DataBundle(3)).data()),
                                                                   ReadFile(served() / DataBundle(3)).size()))
                .ToString());
}

TEST_F(UpdaterTest, ANewerApplicationEndsTheCheckAtTheStoreNotice) {
  // Both versions are newer than the client's. The application version must win: the 1.0.9
  // resources are not fetched and the store notice is shown instead.
  Reply(R"({"app_version":"1.0.1","res_version":"1.0.9","res":")" + resUrl() + R"(","is_open":1})");
  updater->StartCheckUpdate();
  ASSERT_TRUE(StepToNoticeOrStart());
  ASSERT_TRUE(tip->IsShowing());
  EXPECT_EQ(NoticeTitle(), "游戏下载");
  EXPECT_EQ(NoticeText(), "版本大更新，请前往TapTap下载最新的游戏版本！");
  EXPECT_EQ(ButtonLabel(), "确定");
  Press();
  // Long enough for a game start or a download to show itself, were one wrongly begun after the
  // press.
  step->Step(120);
  EXPECT_FALSE(gameStarted()) << "the game does not start";
  EXPECT_FALSE(tip->IsShowing());
  EXPECT_EQ(server.requestCount(), 1u) << "no resource update";
  EXPECT_TRUE(updater->needDownloadGame);
}

TEST_F(UpdaterTest, AClosedServiceShowsItsNoticeAndQuits) {
  struct Case {
    const char* isOpen;  // the "is_open" member, or "" for none
    const char* title;
    bool closed;
  };
  // A missing, null, empty or zero "is_open" counts as closed, whether it comes as a string or a
  // number; 1, "1" and true count as open. A reply that lacks the member therefore keeps players
  // out.
  const Case cases[] = {
      {"", R"("close_title":"维护","close_content":"稍后再来",)", true},
      {R"("is_open":null,)", "", true},
      {R"("is_open":"",)", R"("close_title":"",)", true},
      {R"("is_open":"0",)", "", true},
      {R"("is_open":0,)", "", true},
      {R"("is_open":1,)", "", false},
      {R"("is_open":"1",)", "", false},
      {R"("is_open":true,)", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.isOpen) + c.title);
    // Each fragment brings its own trailing comma, so an empty one still leaves valid JSON.
    Reply(std::string("{") + c.isOpen + c.title + R"("app_version":"1.0.0","res_version":"1.0.0"})");
    updater->StartCheckUpdate();
    ASSERT_TRUE(StepToNoticeOrStart());
    if (!c.closed) {
      EXPECT_TRUE(gameStarted());
    } else {
      ASSERT_TRUE(tip->IsShowing());
      const bool named = std::string(c.title).find("维护") != std::string::npos;
      // A title or text that is absent or empty is shown as a single space, not as an empty
      // string.
      EXPECT_EQ(NoticeTitle(), named ? "维护" : " ");
      EXPECT_EQ(NoticeText(), named ? "稍后再来" : " ");
      EXPECT_EQ(ButtonLabel(), "退出");
      Press();
      // The quit is requested by the running check once it sees the answer, so a few frames must
      // pass before it can be observed.
      step->Step(3);
      EXPECT_TRUE(engine::Application::isQuitRequested());
      EXPECT_FALSE(gameStarted()) << "the game does not start";
      EXPECT_FALSE(launchGone());
    }
    // Each round ends with a started game or a requested quit, and neither can be checked again on
    // the same player.
    StartPlayer();
  }
}

TEST_F(UpdaterTest, FailedAndMalformedRepliesAreRetriedUntilOneIsApplied) {
  // The first query gets a server error, so the retry notice opens before any reply has been
  // parsed.
  server.FailPath(kQueryPath, 503, 1);
  updater->StartCheckUpdate();
  ASSERT_TRUE(StepToNoticeOrStart());
  ASSERT_TRUE(tip->IsShowing());
  EXPECT_EQ(NoticeText(), "检测更新失败，请确认网络已经连接！");
  EXPECT_EQ(ButtonLabel(), "重试");
  EXPECT_EQ(ReportsWith("Get url list for args " + server.url(kQueryPath) + "?mac_id="), 1);

  // The first text is valid JSON but an array, the second does not parse at all; both must end in
  // the same report and the same retry notice.
  for (const char* bad : {"[1, 2]", "not json"}) {
    Reply(bad);
    // Clearing the log before the press ties the wait below to this retry: a request seen
    // afterwards cannot be left over from the previous query.
    server.ClearRequests();
    Press();
    ASSERT_TRUE(step->StepUntil([&] { return RequestsTo(kQueryPath) >= 1 && tip->IsShowing(); }));
  }
  EXPECT_EQ(ReportsWith("with err : Deserialize url list null!"), 2);

  // A reply beyond the size limit is refused like a malformed one.
  Reply("{\"pad\":\"" + std::string(AssetbundleUpdater::MAX_REPLY_BYTES, 'x') + "\"}");
  server.ClearRequests();
  Press();
  ASSERT_TRUE(step->StepUntil([&] { return RequestsTo(kQueryPath) >= 1 && tip->IsShowing(); }));
  // The wrapping {"pad":""} adds 10 bytes to the 65536 of padding, so the reply is 65546 bytes and
  // just over the limit.
  EXPECT_EQ(ReportsWith("larger than 65536 bytes"), 1);

  // The versions match, so the game can start without a resource address; that lets the case show
  // that a file address is dropped and reported without blocking the check.
  Reply(R"({"app_version":"1.0.0","res_version":"1.0.0","res":"file:///etc/","is_open":1})");
  server.ClearRequests();
  Press();
  ASSERT_TRUE(StepToNoticeOrStart());
  EXPECT_TRUE(gameStarted());
  EXPECT_EQ(URLSetting::SERVER_RESOURCE_URL, "") << "resources come from the network only";
  EXPECT_EQ(ReportsWith("resource address ignored, it is neither http nor https : file:///etc/"), 1);
  step->Step(10);
  // The extra frames would expose a second check still running from one of the earlier presses.
  EXPECT_EQ(RequestsTo(kQueryPath), 1) << "one query per press, then the check goes on once";
}

// An internal channel: versions come from the resource server named by the packaged file.
class InternalChannel : public GameChannel::NativeLocalChannel {
 public:
  // The single override: in all else the channel behaves as its base class, so what differs in the
  // case below follows from this answer.
  bool IsInternalChannel() override { return true; }
};

TEST_F(UpdaterTest, TheInternalPathReadsTheServerCopiesAndAlwaysAsksFirst) {
  server.ServeFolder("/internal/AssetBundles/", served());
  // The packaged file holds the server's base address; the updater appends to it, so the trailing
  // slash matters. From ".../internal/" come ".../internal/AssetBundles/" for resources and the
  // package address beside it.
  WriteFile(packaged() / AssetbundleUpdater::ServerUrlFileName, server.url("/internal/"));
  // The channel is swapped after the fixture has initialised the manager and before the check
  // starts, so the check sees the internal one from its first step.
  GameChannel::ChannelManager::Instance()->channel = std::make_unique<InternalChannel>();
  updater->StartCheckUpdate();
  ASSERT_TRUE(StepToNoticeOrStart());
  ASSERT_TRUE(tip->IsShowing());
  EXPECT_EQ(NoticeTitle(), "更新提示");
  // The expected text is built from the updater's own total, so it holds for whatever size the
  // packer produces. These small bundles are far below the size that brings up a prompt on the
  // normal path, yet the internal path asks.
  EXPECT_EQ(NoticeText(), "本次更新需要消耗" + AssetbundleUpdater::KBSizeToString(updater->downloadSize) + "流量！");
  EXPECT_EQ(ButtonLabel(), "确定");
  EXPECT_EQ(URLSetting::SERVER_RESOURCE_URL, server.url("/internal/AssetBundles/"));
  EXPECT_EQ(URLSetting::APP_DOWNLOAD_URL, server.url("/internal/Veldrin.apk"));
  EXPECT_EQ(updater->serverResVersion, "1.0.1");
  // The versions are read from the internal server's files, and the reply address is left alone.
  EXPECT_EQ(RequestsTo(kQueryPath), 0);
  Press();
  ASSERT_TRUE(StepToNoticeOrStart());
  EXPECT_TRUE(gameStarted());
  EXPECT_EQ(ReadFile(persistent() / "res_version.bytes"), "1.0.1");
  EXPECT_EQ(ReadFile(persistent() / DataBundle(0)), ReadFile(served() / DataBundle(0)));
}

TEST_F(UpdaterTest, ABundleWithTheWrongContentOrThatCannotBeWrittenNeverCompletesTheUpdate) {
  // Both bad bundles are among the five that start together, so every pass tries both: a failure
  // stops new downloads, and a bad bundle further down the list would be tried only when the other
  // one failed late.
  const std::string good = ReadFile(served() / DataBundle(8));
  // The manifest still lists the hash of the good content, so this bundle downloads without error
  // and is refused when its hash is compared.
  WriteFile(served() / DataBundle(8), "tampered");
  // A folder with something in it occupies the staged file's path, so the finished download cannot
  // be put there.
  fs::create_directories(fs::path(UpdateStaging::StagedPath(DataBundle(7))) / "in-the-way");
  updater->StartCheckUpdate();
  for (int pass = 0; pass < 3; ++pass) {
    if (pass > 0) Press();
    // Each pass holds both kinds of failure, a wrong hash on bundle 8 and a refused write on
    // bundle 7, and the notice for the disk takes precedence over the one for the network.
    ASSERT_TRUE(StepToNoticeOrStart());
    ASSERT_TRUE(tip->IsShowing()) << "pass " << pass;
    // A pass with a failed write says so: the disk, not the network.
    EXPECT_EQ(NoticeTitle(), "存储空间不足");
    EXPECT_EQ(NoticeText(), "设备存储空间不足或不可写，请清理空间后重试！");
    // The version file must keep its old value as long as one bundle is missing; otherwise the
    // next check would find nothing to update.
    EXPECT_EQ(ReadFile(persistent() / "res_version.bytes"), "1.0.0");
    EXPECT_FALSE(fs::exists(persistent() / DataBundle(8)));
  }
  // How many good bundles a pass gets through before it stops depends on what answers first.
  EXPECT_LE(updater->finishedDownloadCount, kBundles - 2);
  const std::string bad =
      engine::Hash128::Compute(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>("tampered"), 8))
          .ToString();
  // At least one report for each of the three passes; the text carries the hash that was actually
  // received, which is why it is computed above.
  EXPECT_GE(ReportsWith("Error when downloading file : " + DataBundle(8) + "\n from url : " + resUrl() + DataBundle(8) +
                        "\n err : content hash " + bad + " does not match the manifest's "),
            3);
  EXPECT_GE(ReportsWith("Error when downloading file : " + DataBundle(7)), 3);
  EXPECT_GE(ReportsWith("Update write failed : " + UpdateStaging::StagedPath(DataBundle(7))), 3);

  WriteFile(served() / DataBundle(8), good);
  // The obstacle is a folder with content, so it takes remove_all to clear it.
  fs::remove_all(UpdateStaging::StagedPath(DataBundle(7)));
  Press();
  ASSERT_TRUE(StepToNoticeOrStart());
  EXPECT_TRUE(gameStarted());
  EXPECT_EQ(updater->finishedDownloadCount, kBundles);
  EXPECT_EQ(ReadFile(persistent() / DataBundle(8)), good);
  EXPECT_EQ(ReadFile(persistent() / "res_version.bytes"), "1.0.1");
}

TEST_F(UpdaterTest, AServerThatChangesItsContentMidUpdateIsFollowedFromItsNewManifest) {
  // Same version number, other content: comparing versions cannot reveal the change, and the
  // bundle hashes are what give it away.
  PackVersion(dir.path(), "newer", "1.0.1", dir / "server-newer/AssetBundles");
  updater->StartCheckUpdate();
  // By the time downloads are running, the old manifest has been taken, so content published from
  // here on disagrees with it.
  ASSERT_TRUE(step->StepUntil([&] { return !updater->downloadingRequest.empty() || tip->IsShowing(); }));
  // The server publishes other content while the first downloads run.
  fs::copy(dir / "server-newer/AssetBundles", served(),
           fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  ASSERT_TRUE(StepToNoticeOrStart());
  ASSERT_TRUE(tip->IsShowing());
  EXPECT_EQ(NoticeText(), "游戏更新失败，请确认网络已经连接！");
  EXPECT_GE(ReportsWith("does not match the manifest's"), 1);
  Press();
  ASSERT_TRUE(StepToNoticeOrStart());
  EXPECT_TRUE(gameStarted()) << NoticeText();
  // One fetch for the first attempt and one for the retry. Going on with the first manifest would
  // refuse the new bundles again and again.
  EXPECT_EQ(RequestsTo("/res/AssetBundles"), 2) << "the retry began with the server's manifest";
  for (int i = 0; i < kBundles; ++i)
    EXPECT_EQ(ReadFile(persistent() / DataBundle(i)), ReadFile(served() / DataBundle(i)));
  EXPECT_EQ(ReadFile(persistent() / "AssetBundles"), ReadFile(served() / "AssetBundles"));
}

TEST_F(UpdaterTest, AWriteThatHitsTheFileSizeLimitShowsTheStorageNotice) {
  // A bundle file is larger than this; the process limit makes each write fail with EFBIG.
  struct FileSizeLimit {
    rlimit saved{};
    void (*handler)(int) = nullptr;
    FileSizeLimit() {
      ::getrlimit(RLIMIT_FSIZE, &saved);
      // The default action of SIGXFSZ ends the process. Ignored, it leaves the write to fail with
      // EFBIG, which the updater can report.
      handler = std::signal(SIGXFSZ, SIG_IGN);
      rlimit small = saved;
      // Lowering the soft limit alone keeps the hard limit as it was, so the destructor may raise
      // the soft one back without special rights.
      small.rlim_cur = 64;
      ::setrlimit(RLIMIT_FSIZE, &small);
    }
    // Limit and signal handler belong to the whole process. Restoring them in a destructor covers
    // the early return of a failed ASSERT as well.
    ~FileSizeLimit() {
      ::setrlimit(RLIMIT_FSIZE, &saved);
      std::signal(SIGXFSZ, handler);
    }
  };
  {
    // The limit is held just for the failing pass; the retry after this block must be able to
    // write full files.
    FileSizeLimit limit;
    updater->StartCheckUpdate();
    ASSERT_TRUE(StepToNoticeOrStart());
  }
  ASSERT_TRUE(tip->IsShowing());
  EXPECT_EQ(NoticeTitle(), "存储空间不足");
  EXPECT_EQ(NoticeText(), "设备存储空间不足或不可写，请清理空间后重试！");
  EXPECT_EQ(ButtonLabel(), "重试");
  // Bundle 11 is the first in the download order. Its error names the partial file, so the failure
  // happened while writing and not while moving the finished file.
  EXPECT_GE(ReportsWith("Error when downloading file : " + DataBundle(11) + "\n from url : " + resUrl() +
                        DataBundle(11) + "\n err : Write failed : " + UpdateStaging::PartialPath(DataBundle(11)) +
                        "\n err : writing: File too large"),
            1);
  // A full disk must not also be reported with the network failure text.
  EXPECT_EQ(ReportsWith("游戏更新失败"), 0);
  Press();
  ASSERT_TRUE(StepToNoticeOrStart());
  EXPECT_TRUE(gameStarted()) << NoticeText();
  EXPECT_EQ(ReadFile(persistent() / "res_version.bytes"), "1.0.1");
}

TEST_F(UpdaterTest, AHostileServerEndsInTheRetryNoticeWithinTheBundlesExpectedSize) {
  // Only the stall case runs with the short stall window.
  std::optional<testing_support::ScopedWebLimits> limits{std::in_place, testing_support::kPatientHostileLimits};
  using Mode = HttpTestServer::Mode;
  const std::string name = DataBundle(5);
  // The size list gives kilobytes, rounded up.
  const auto limit = engine::WebRequest::ExpectedSizeLimit((ReadFile(served() / name).size() + 1023) / 1024 * 1024);
  const std::pair<Mode, std::string> cases[] = {
      {Mode::EndlessBody, "Response body larger than the limit of " + std::to_string(limit) + " bytes"},
      {Mode::SilentAfterHeaders, "Transfer stalled: fewer than 64 bytes in 300 ms"},
      {Mode::RedirectToFile, "Protocol \"file\" not supported"},
  };
  updater->StartCheckUpdate();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].second);
    // The first fault is set after StartCheckUpdate but before any frame is stepped here; later
    // ones are set before the press that starts their pass.
    server.Hostile("/res/" + name, cases[i].first);
    // emplace destroys the held limits before it builds the next ones, so two sets do not overlap.
    limits.emplace(cases[i].second.starts_with("Transfer stalled") ? testing_support::kHostileLimits
                                                                   : testing_support::kPatientHostileLimits);
    if (i > 0) Press();
    ASSERT_TRUE(StepToNoticeOrStart());
    ASSERT_TRUE(tip->IsShowing());
    EXPECT_EQ(ButtonLabel(), "重试");
    EXPECT_GE(ReportsWith("Error when downloading file : " + name + "\n from url : " + resUrl() + name +
                          "\n err : " + cases[i].second),
              1);
  }
  // With the faults gone the same bundle must come through, which shows that three kinds of failed
  // transfer left nothing behind that spoils the next one.
  server.ClearFaults();
  Press();
  ASSERT_TRUE(StepToNoticeOrStart());
  EXPECT_TRUE(gameStarted());
  EXPECT_EQ(ReadFile(persistent() / name), ReadFile(served() / name));
}

TEST_F(UpdaterTest, BundlesStagedByAnInterruptedRunAreNotFetchedAgain) {
  // Complete bundles with the right content, placed where an interrupted run would have left them.
  for (int i : {0, 5, 11}) {
    fs::create_directories(fs::path(UpdateStaging::StagedPath(DataBundle(i))).parent_path());
    fs::copy_file(served() / DataBundle(i), UpdateStaging::StagedPath(DataBundle(i)));
  }
  // A staged file with the wrong content: its presence must not be enough, so bundle 7 stays among
  // the nine that are fetched.
  WriteFile(UpdateStaging::StagedPath(DataBundle(7)), "stale");
  updater->StartCheckUpdate();
  ASSERT_TRUE(StepToNoticeOrStart());
  EXPECT_TRUE(gameStarted()) << NoticeText();
  auto fetched = BundleRequests();
  // Downloads run from the end of the list and may overlap, so the order is taken out before
  // comparing; the two-digit numbers make name order equal number order.
  std::sort(fetched.begin(), fetched.end());
  std::vector<std::string> expected;
  for (int i = 0; i < kBundles; ++i)
    if (i != 0 && i != 5 && i != 11) expected.push_back("/" + DataBundle(i));
  for (auto& e : expected) e = e.substr(1);
  EXPECT_EQ(fetched, expected);
  for (int i = 0; i < kBundles; ++i)
    EXPECT_EQ(ReadFile(persistent() / DataBundle(i)), ReadFile(served() / DataBundle(i)));
}

TEST_F(UpdaterTest, ACutDownloadIsContinuedFromWhereItStoppedAndAHugeListedSizeEndsAtTheCap) {
  testing_support::ScopedWebLimits limits{testing_support::kPatientHostileLimits};
  const std::string cut = DataBundle(11), huge = DataBundle(10);
  const std::string body = ReadFile(served() / cut);
  // The cut falls after 100 bytes, so a shorter body would not be cut at all and the case would
  // prove nothing.
  ASSERT_GT(body.size(), 100u);
  server.CutShort("/res/" + cut, 100);
  // 100 GiB in kilobytes, for a bundle whose answer never ends.
  std::string sizes = ReadFile(served() / "assetbundls_size.bytes");
  // Replaces the whole "name,size" entry up to its line end and leaves the other lines as packed.
  sizes.replace(sizes.find(huge + ","), sizes.find('\n', sizes.find(huge + ",")) - sizes.find(huge + ","),
                huge + ",104857600");
  server.Serve("/res/assetbundls_size.bytes", sizes);
  server.Hostile("/res/" + huge, HttpTestServer::Mode::EndlessBody);
  updater->StartCheckUpdate();
  ASSERT_TRUE(StepToNoticeOrStart());
  EXPECT_EQ(NoticeTitle(), "更新提示");  // the listed size asks first
  Press();
  ASSERT_TRUE(StepToNoticeOrStart());
  ASSERT_TRUE(tip->IsShowing());
  // The listed 100 GiB does not raise the allowance: the endless body is stopped at 4000000 bytes,
  // so a size list cannot make the client accept an unbounded answer.
  EXPECT_GE(ReportsWith("Error when downloading file : " + huge + "\n from url : " + resUrl() + huge +
                        "\n err : Response body larger than the limit of 4000000 bytes"),
            1);
  // The cut download keeps its bytes on disk; the length of this file is the offset the next
  // request starts from.
  EXPECT_EQ(fs::file_size(UpdateStaging::PartialPath(cut)), 100u);

  server.ClearFaults();
  Press();
  ASSERT_TRUE(StepToNoticeOrStart());
  EXPECT_TRUE(gameStarted()) << NoticeText();
  const auto asked = server.requestsTo("/res/" + cut);
  // The first request was cut after 100 bytes and the second asks for the rest, so the finished
  // file is joined from two answers and must equal the served one.
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[1].header("Range"), "bytes=100-");
  EXPECT_EQ(ReadFile(persistent() / cut), body);
  EXPECT_EQ(ReadFile(persistent() / huge), ReadFile(served() / huge));
}

TEST_F(UpdaterTest, AManifestNamingABundleOutsideTheRootOrTwiceIsRefusedWhole) {
  const std::string good = ReadFile(served() / "AssetBundles");
  // Well-formed as a hash, so the refusal can be put down to the name.
  const std::string hash = std::string(32, 'a');
  // One name climbs out of the root, one pair spells the same path in two ways, and one hides its
  // real folder behind a leading "./". Each manifest must be refused as a whole, before a bundle
  // is fetched.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"../../escape.assetbundle"}, "outside the resource folder: ../../escape.assetbundle"},
      {{"dd/x.assetbundle", "dd//x.assetbundle"}, "not in normal form: dd//x.assetbundle (dd/x.assetbundle)"},
      {{"./.update/journal"}, "not in normal form: ./.update/journal (.update/journal)"},
  };
  for (const auto& [names, why] : cases) {
    SCOPED_TRACE(why);
    std::string bundles;
    for (const auto& name : names)
      bundles += std::string(bundles.empty() ? "" : ",") + R"({"name":")" + name + R"(","hash":")" + hash + R"("})";
    engine::AssetBundleBuilder builder;
    builder.Add("AssetBundleManifest", R"({"format":1,"bundles":[)" + bundles + "]}");
    const auto bytes = builder.Build();
    WriteFile(served() / "AssetBundles", std::string(bytes.begin(), bytes.end()));
    updater->StartCheckUpdate();
    ASSERT_TRUE(StepToNoticeOrStart());
    ASSERT_TRUE(tip->IsShowing());
    EXPECT_EQ(NoticeText(), "检测更新失败，请确认网络已经连接！");
    // The good manifest goes back before the press, so the retry fetches it and the same player
    // can finish the update.
    WriteFile(served() / "AssetBundles", good);
    Press();  // the failure is reported once the player has answered
    step->Step(2);
    EXPECT_EQ(ReportsWith("Download host manifest :  AssetBundles\n from url : " + resUrl() +
                          "AssetBundles\n err : the manifest names a bundle " + why),
              1);
    ASSERT_TRUE(StepToNoticeOrStart());
    EXPECT_TRUE(gameStarted());
    // From persistent/AssetBundles, "../../" leads up to the test folder itself, which is where
    // the file would have landed.
    EXPECT_FALSE(fs::exists(dir / "escape.assetbundle"));
    EXPECT_FALSE(fs::exists(persistent() / "dd"));
    EXPECT_EQ(ReadFile(persistent() / "res_version.bytes"), "1.0.1");
    // Without this the next round would start at version 1.0.1 and find nothing to update. It
    // comes before StartPlayer, which reads the persistent root.
    fs::remove_all(dir / "persistent");
    Logger::ResetReportState();
    StartPlayer();
  }
}

TEST_F(UpdaterTest, TheSizeListDecidesThePromptAndReportsItsBadLines) {
  struct Case {
    int size;
    bool prompt;
  };
  // The prompt starts at exactly 5242880 kilobytes (5120 MB); one kilobyte less goes ahead
  // unasked.
  for (const Case c : {Case{5242879, false}, Case{5242880, true}}) {
    SCOPED_TRACE(c.size);
    // Three entries make up the total: size - 3, then 1, then 2. For 5242879 that is 5242876 + 1 +
    // 2. Carriage returns and spaces around a number must not spoil it.
    std::string list = "\r\n " + DataBundle(0) + "," + std::to_string(c.size - 3) + "\r\n";
    // The entry with "lots" has no usable number and adds nothing to the total; it is reported and
    // the bundle is still downloaded.
    list += DataBundle(1) + ",1\n\n" + DataBundle(2) + ", 2 \nno comma here\n" + DataBundle(3) + ",lots\n";
    // Stops before the last bundle, which stays without an entry so that the missing size is
    // reported too.
    for (int i = 4; i < kBundles - 1; ++i) list += DataBundle(i) + ",0\n";
    WriteFile(served() / BuildUtils::AssetBundlesSizeFileName, list);
    updater->StartCheckUpdate();
    ASSERT_TRUE(StepToNoticeOrStart());
    EXPECT_EQ(updater->downloadSize, c.size);
    EXPECT_EQ(tip->IsShowing(), c.prompt);
    if (c.prompt) {
      EXPECT_EQ(NoticeText(), "本次更新需要消耗5120.0M流量！");
      Press();
      ASSERT_TRUE(StepToNoticeOrStart());
    }
    EXPECT_TRUE(gameStarted());
    // One report for the empty line in the middle, although the list also begins with a line break
    // and ends with one.
    EXPECT_EQ(ReportsWith("line empty!"), 1);
    EXPECT_EQ(ReportsWith("line split err : no comma here"), 1);
    EXPECT_EQ(ReportsWith("size TryParse err : " + DataBundle(3) + ",lots"), 1);
    EXPECT_EQ(ReportsWith("no assetbundle size info : " + DataBundle(kBundles - 1)), 1);
    fs::remove_all(dir / "persistent");
    Logger::ResetReportState();
    StartPlayer();
  }
}

}  // namespace

namespace {

TEST_F(UpdaterTest, ScriptsReachTheUpdaterOnTheLaunchScreen) {
  // The script finds the component through the scene and starts the check itself, so the exported
  // names and the method calls are tried on the live launch screen.
  XLuaManager::Instance()->SafeDoString(R"(
    local updater = host.engine.GameObject.Find("UILaunch"):GetComponent("AssetbundleUpdater")
    updater:TestHotfix()
    updater:StartCheckUpdate()
    assert(type(host.AssetbundleUpdater.RealStartGame) == "function")
    assert(type(updater.StartTapLogin) == "function" and type(updater.RealStartGame) == "function")
  )");
  // The message is built only when the comparison fails, so index 0 is not touched while the list
  // is empty.
  EXPECT_EQ(Logger::pendingErrorCount(), 0u) << Logger::PendingErrors()[0];
  ASSERT_TRUE(StepToNoticeOrStart());
  EXPECT_TRUE(tip->IsShowing() || gameStarted()) << "the check runs";
  EXPECT_GE(RequestsTo(kQueryPath), 1);
}

}  // namespace

namespace {

TEST_F(UpdaterTest, ASwitchOverStoppedHalfWayIsOfferedAgainAndCompletedByTheNextLaunch) {
  // A folder where a bundle must go makes the disk refuse its move, after the ones before it moved.
  const fs::path obstacle = persistent() / DataBundle(3) / "in-the-way";
  fs::create_directories(obstacle);
  updater->StartCheckUpdate();
  ASSERT_TRUE(StepToNoticeOrStart());
  ASSERT_TRUE(tip->IsShowing());
  EXPECT_EQ(NoticeText(), "设备存储空间不足或不可写，请清理空间后重试！") << "a move that fails is the disk's fault";
  // All twelve bundles were downloaded and staged; it is the move into place that failed.
  EXPECT_EQ(updater->finishedDownloadCount, kBundles);
  EXPECT_FALSE(fs::exists(persistent() / "AssetBundles")) << "the manifest cache waits for every bundle";
  EXPECT_EQ(ReadFile(persistent() / "res_version.bytes"), "1.0.0");
  // The retry repeats the switch-over with the obstacle still there and must end in a notice
  // again, not in a half-updated game.
  Press();
  ASSERT_TRUE(StepToNoticeOrStart());
  ASSERT_TRUE(tip->IsShowing()) << "still in the way";

  // The client is killed here. The next launch completes the recorded switch-over first.
  fs::remove_all(persistent() / DataBundle(3));
  // The hook runs before the resource manager is initialised, so the remaining moves are done
  // before the new player reads a manifest or version from the persistent root.
  StartPlayerAfter([] { EXPECT_TRUE(AssetbundleUpdater::CompleteInterruptedSwitchOver()); });
  for (int i = 0; i < kBundles; ++i)
    EXPECT_EQ(ReadFile(persistent() / DataBundle(i)), ReadFile(served() / DataBundle(i)));
  EXPECT_EQ(ReadFile(persistent() / "AssetBundles"), ReadFile(served() / "AssetBundles"));
  EXPECT_EQ(ReadFile(persistent() / "res_version.bytes"), "1.0.1");
  EXPECT_FALSE(fs::exists(persistent() / UpdateStaging::FolderName));

  updater->StartCheckUpdate();
  ASSERT_TRUE(StepToNoticeOrStart());
  EXPECT_TRUE(gameStarted()) << "nothing left to update";
  // StartPlayerAfter cleared the request log, so an empty list means that the check on the
  // completed files asked for no bundle.
  EXPECT_TRUE(BundleRequests().empty());
}

}  // namespace

namespace {

TEST_F(UpdaterTest, WithoutANoticeWindowARetryLoopStillLetsTheFramesRun) {
  tip->ShowOneButtonTip("t", "c", "b");
  Press();  // no notice left waiting: without a window the next ones answer at once
  tip->set_UIObject(nullptr);
  // SetUp emptied the stored address too, so each manifest download fails at once and the retries
  // follow each other without waiting for a player.
  Reply(R"({"app_version":"1.0.0","res_version":"1.0.1","is_open":1})");  // no resource address
  updater->StartCheckUpdate();
  const auto failures = [] { return ReportsWith("Download host manifest :  AssetBundles"); };
  ASSERT_TRUE(step->StepUntil([&] { return failures() >= 1; }));
  const auto frames = step->frames();
  // From the first failure to the sixth there are five retries, so at least five frames must have
  // passed. A loop that retried within one frame would not return to the stepper.
  ASSERT_TRUE(step->StepUntil([&] { return failures() >= 6; }));
  EXPECT_GE(step->frames() - frames, 5) << "one attempt per frame at most";
  EXPECT_FALSE(gameStarted());
}

}  // namespace

#include "framework/Update/AssetbundleUpdater.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <unordered_map>
#include <utility>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "VeldrinSettings.h"
#include "engine/assets/Hash128.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/SystemInfo.h"
#include "engine/web/WebRequest.h"
#include "framework/AssetBundles/AssetBundleManager.h"
#include "framework/AssetBundles/AssetBundleRoots.h"
#include "framework/AssetBundles/AssetBundleUtility.h"
#include "framework/Common/CompositeFormat.h"
#include "framework/Common/CustomDataStruct/Helper.h"
#include "framework/Common/DateTime.h"
#include "framework/Common/GameManager.h"
#include "framework/Common/GameUtility.h"
#include "framework/Common/Logger.h"
#include "framework/Common/URLSetting.h"
#include "framework/GameChannel/ChannelManager.h"
#include "framework/GameChannel/FangchenMi.h"
#include "framework/Lua/XLuaManager.h"
#include "framework/Update/BuildUtils.h"
#include "framework/Update/PersistentFolderLock.h"
#include "framework/Update/UINoticeTip.h"
#include "framework/Update/UpdateStaging.h"

using AssetBundles::AssetBundleManager;
using AssetBundles::AssetBundleUtility;
using AssetBundles::ResourceWebRequester;
using GameChannel::ChannelManager;

namespace {

constexpr std::string_view kCheckingText = "检测更新...";

// The text form of a reply value; nothing for null.
std::optional<std::string> TextForm(const rapidjson::Value& v) {
  if (v.IsNull()) return std::nullopt;
  if (v.IsString()) return std::string(v.GetString(), v.GetStringLength());
  if (v.IsBool()) return std::string(v.GetBool() ? "True" : "False");
  if (v.IsInt64()) return std::to_string(v.GetInt64());
  if (v.IsUint64()) return std::to_string(v.GetUint64());
  // to_chars without a precision writes the shortest form that reads back to the same double, at
  // most 24 characters, so the buffer cannot run out.
  if (v.IsDouble()) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v.GetDouble());
    return std::string(buf, r.ptr);
  }
  // What is left is an array or an object, which is written back as JSON text.
  rapidjson::StringBuffer out;
  rapidjson::Writer<rapidjson::StringBuffer> w(out);
  v.Accept(w);
  return std::string(out.GetString(), out.GetSize());
}

// The value of a key that counts: present, not null, with a non-empty text form.
std::optional<std::string> Counted(const rapidjson::Value& reply, const char* key) {
  const auto it = reply.FindMember(key);
  if (it == reply.MemberEnd()) return std::nullopt;
  auto text = TextForm(it->value);
  if (!text || text->empty()) return std::nullopt;
  return text;
}

bool IsNetworkAddress(std::string_view url) {
  const auto startsWith = [&](std::string_view scheme) {
    return url.size() > scheme.size() && std::equal(scheme.begin(), scheme.end(), url.begin(), [](char a, char b) {
             return a == std::tolower(static_cast<unsigned char>(b));
           });
  };
  return startsWith("http://") || startsWith("https://");
}

std::string TrimAndDropCarriageReturns(std::string text) {
  const auto isSpace = [](unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  std::size_t b = 0, e = text.size();
  while (b < e && isSpace(static_cast<unsigned char>(text[b]))) ++b;
  while (e > b && isSpace(static_cast<unsigned char>(text[e - 1]))) --e;
  text = text.substr(b, e - b);
  // Carriage returns inside the text go too, so a list with Windows line ends can be split on '\n'
  // alone: "a,1\r\nb,2\r\n" becomes "a,1\nb,2".
  std::erase(text, '\r');
  return text;
}

// A resource-manager request that never throws: a key already in flight is logged and answers null.
template <class F>
ResourceWebRequester* Request(F&& make, const std::string& name) {
  try {
    return make();
  } catch (const std::invalid_argument& e) {
    // The null answer can be passed on as it is: AwaitWithin turns it into an error text, and
    // TextOf, ErrorOf, UrlOf and Dispose accept it.
    Logger::LogError(std::string("Request failed : ") + name + "\n err : " + e.what());
    return nullptr;
  }
}

// The request's text when it succeeded, else "".
std::string TextOf(const ResourceWebRequester* r) { return r && r->error().empty() ? r->text() : std::string(); }
std::string ErrorOf(const ResourceWebRequester* r) { return r ? r->error() : std::string("no request was made"); }
std::string UrlOf(const ResourceWebRequester* r, const std::string& name) {
  return r ? r->url() : URLSetting::SERVER_RESOURCE_URL + name;
}

// Waits for a request, giving it up once its body passes `limit` bytes; answers the error that ended it
// ("" on success). The request is left for the caller to read and dispose.
engine::Routine AwaitWithin(ResourceWebRequester* r, std::size_t limit, std::string& error) {
  if (r == nullptr) {
    error = ErrorOf(r);
    co_return;
  }
  // The size is polled during the transfer, so an endless body is given up early instead of being
  // collected to its end.
  co_await engine::WaitUntil{[r, limit] { return r->isDone() || r->downloadedBytes() > limit; }};
  // The size is tested again because a body can finish between two polls and still be too large. A
  // body of exactly `limit` bytes passes.
  if (!r->isDone() || r->bytes().size() > limit) {
    error = "the answer is larger than " + std::to_string(limit) + " bytes";
  } else {
    error = r->error();
  }
}

void Dispose(ResourceWebRequester* r) {
  if (r) r->Dispose();
}

}  // namespace

bool AssetbundleUpdater::CompleteInterruptedSwitchOver() { return UpdateStaging::CompleteInterrupted(); }

std::string AssetbundleUpdater::KBSizeToString(int kbSize) {
  // Sizes below one megabyte stay in whole kilobytes, and so does a negative sum.
  if (kbSize < 1024) return std::to_string(kbSize) + "K";
  const float mb = static_cast<float>(kbSize) * (1.0f / 1024.0f);
  // The single-precision value is taken to seven significant digits, then rounded to one decimal,
  // a half away from zero, on those digits (so 1.05 gives 1.1 although its binary value lies below).
  char digits[32];
  // "%.6e" yields one digit, a point, six digits and the exponent. For 1076 that is 1.050781e+00:
  // the digits are 1050781, keep is 2, kept is "10", and the next digit, 5, rounds it up to "11",
  // giving "1.1M". 1075 gives 1.049805e+00 and so "1.0M".
  std::snprintf(digits, sizeof digits, "%.6e", static_cast<double>(mb));
  std::string mantissa;
  for (const char* p = digits; *p && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') mantissa += *p;
  const int exponent = std::atoi(std::strchr(digits, 'e') + 1);
  const int keep = exponent + 2;  // digits up to the first decimal
  // Only seven digits exist, so a larger value is padded with zeros: the greatest int gives
  // 2.097152e+06, keep 8, and "2097152.0M". With keep at 7 or more there is no further digit to
  // round on.
  std::string kept = mantissa.substr(0, static_cast<std::size_t>(std::min<int>(keep, 7)));
  while (static_cast<int>(kept.size()) < keep) kept += '0';
  if (keep < 7 && mantissa[static_cast<std::size_t>(keep)] >= '5') {
    // Carries over trailing nines. 10239 gives 9.999023e+00, so "99" rounds up to "00", i runs
    // below 0 and a leading 1 makes it "100", shown as "10.0M".
    int i = static_cast<int>(kept.size()) - 1;
    for (; i >= 0 && kept[static_cast<std::size_t>(i)] == '9'; --i) kept[static_cast<std::size_t>(i)] = '0';
    if (i < 0) {
      kept.insert(kept.begin(), '1');
    } else {
      ++kept[static_cast<std::size_t>(i)];
    }
  }
  return kept.substr(0, kept.size() - 1) + "." + kept.back() + "M";
}

void AssetbundleUpdater::Awake() {
  // A node that is not found leaves its handle empty, so every use tests get() first.
  if (auto* go = gameObject()->FindChild(LaunchStatusPath)) statusText.reset(go->GetComponent<engine::Text>());
  if (auto* go = gameObject()->FindChild(LaunchSliderPath)) {
    slider.reset(go->GetComponent<engine::Slider>());
    // Hidden until CheckGameUpdate knows there is something to download.
    go->SetActive(false);
  }
}

void AssetbundleUpdater::Start() {
  // Both paths must be set before StartCheckUpdate, because InitLocalVersion reads and writes
  // through them.
  resVersionPath = AssetBundleUtility::GetPersistentDataPath(BuildUtils::ResVersionFileName);
  noticeVersionPath = AssetBundleUtility::GetPersistentDataPath(BuildUtils::NoticeVersionFileName);
  // Ticks since the Unix epoch divided by ticks per millisecond: a time in milliseconds, used by
  // FetchNotice in its address.
  timeStamp = static_cast<double>(DateTime::Now().Ticks() - DateTime::UnixEpochTicks) /
              static_cast<double>(TimeSpan::TicksPerMillisecond);
  SetStatus(kCheckingText);
}

void AssetbundleUpdater::OnDestroy() {
  // The list owns its requests. Update takes a request out before disposing it, so none is
  // disposed twice here.
  for (auto* request : downloadingRequest) request->Dispose();
  downloadingRequest.clear();
  isDownloading = false;
}

void AssetbundleUpdater::SetStatus(std::string_view text) {
  if (auto* t = statusText.get()) t->text = std::string(text);
}

void AssetbundleUpdater::StartCheckUpdate() { StartCoroutine(CheckUpdateOrDownloadGame()); }

std::string AssetbundleUpdater::GetStartupUrl() const {
  return ChannelManager::Instance()->GetCenterUrl() + StartupPath;
}

engine::Routine AssetbundleUpdater::Notice(std::string_view title, std::string_view content, std::string_view button) {
  UINoticeTip* tip = UINoticeTip::Instance();
  const bool shown = tip->UIObject() != nullptr;
  // The coroutine holds views, not copies, so the caller's strings must stay alive until its
  // co_await returns.
  tip->ShowOneButtonTip(title, content, button);
  co_await tip->WaitForResponse();
  // Without a window the notice answers at once; a retry loop then still gives each frame its turn.
  if (!shown) co_await engine::NextFrame{};
}

engine::Routine AssetbundleUpdater::CheckUpdateOrDownloadGame() {
  // Memory or a thread that cannot be had ends the update with a clear word instead of leaving the
  // launch waiting for a routine that died.
  std::string why;
  try {
    co_await CheckUpdate();
  } catch (const std::bad_alloc& e) {
    why = std::string("out of memory (") + e.what() + ")";
  } catch (const std::system_error& e) {
    why = e.what();
  }
  if (why.empty()) co_return;
  for (auto* request : downloadingRequest) request->Dispose();
  downloadingRequest.clear();
  isDownloading = false;
  failure = "the update cannot go on: " + why;
  Logger::LogError(failure);
}

engine::Routine AssetbundleUpdater::CheckUpdate() {
  co_await InitLocalVersion();
  const bool hotUpdate = GameManager::Instance()->NeedHotUpdate;
  if (hotUpdate) {
    // The channel may call back after the updater has gone; the flag outlives it.
    sdkInitCompleted = std::make_shared<bool>(false);
    ChannelManager::Instance()->InitSDK([flag = sdkInitCompleted] { *flag = true; });
    co_await engine::WaitUntil{[this] { return *sdkInitCompleted; }};
  }
  serverAppVersion = clientAppVersion;
  serverResVersion = clientResVersion;
  if (!hotUpdate) {
    co_await StartGame();
    co_return;
  }
  const bool isInternal = ChannelManager::Instance()->IsInternalVersion();
  co_await GetUrlListAndCheckUpdate(isInternal);
  if (serviceClosed) co_return;

  needDownloadGame = BuildUtils::CheckIsNewVersion(clientAppVersion, serverAppVersion);
  needUpdateGame = isInternal || BuildUtils::CheckIsNewVersion(clientResVersion, serverResVersion);
  if (needDownloadGame) {
    // The player installs the new package from the store; this launch goes no further.
    co_await Notice(UINoticeTip::APP_UPDATE_TITLE, UINoticeTip::APP_UPDATE_TEXT, UINoticeTip::CONFIRM_BUTTON);
    co_return;
  }
  if (needUpdateGame) co_await CheckGameUpdate(isInternal);
  co_await StartGame();
}

engine::Routine AssetbundleUpdater::InitLocalVersion() {
  clientAppVersion = ChannelManager::Instance()->appVersion.value_or("");
  auto* mgr = AssetBundleManager::Instance();
  ResourceWebRequester* request = Request(
      [&] { return mgr->RequestAssetFileAsync(BuildUtils::ResVersionFileName, true); }, BuildUtils::ResVersionFileName);
  co_await request;
  const std::string packaged = TextOf(request);
  Dispose(request);

  if (AssetBundles::AssetBundleRoots::packagedOnly()) {
    // The folder's content is not in use (and not touched): the resources are the package's.
    clientResVersion = packaged;
  } else {
    const std::string persistent = GameUtility::SafeReadAllText(resVersionPath).value_or("");
    // Downloaded resources newer than the package win; a package with newer resources wins otherwise.
    clientResVersion =
        !persistent.empty() && BuildUtils::CheckIsNewVersion(packaged, persistent) ? persistent : packaged;
    GameUtility::SafeWriteAllText(resVersionPath, clientResVersion);
  }

  const std::string notice = GameUtility::SafeReadAllText(noticeVersionPath).value_or("");
  ChannelManager::Instance()->noticeVersion = notice.empty() ? "1.0.0" : notice;
}

engine::Routine AssetbundleUpdater::GetUrlListAndCheckUpdate(bool isInternal) {
  if (isInternal) {
    co_await InternalGetUrlList();
  } else {
    co_await OutnetGetUrlList();
  }
}

bool AssetbundleUpdater::ApplyReply(std::string_view body) {
  rapidjson::Document reply;
  reply.Parse(body.data(), body.size());
  // Refused before a member is touched, so a malformed body leaves the earlier values alone and
  // the caller can simply ask again.
  if (reply.HasParseError() || !reply.IsObject()) return false;
  // A field that is absent, null or empty changes nothing, which leaves the fallback set in
  // CheckUpdateOrDownloadGame in force.
  if (auto v = Counted(reply, "app_version")) serverAppVersion = *v;
  if (auto v = Counted(reply, "res_version")) serverResVersion = *v;
  if (auto v = Counted(reply, "res")) {
    // Resources come from the network only: a server must not point the client at its own files.
    if (IsNetworkAddress(*v)) {
      URLSetting::SERVER_RESOURCE_URL = *v;
    } else {
      Logger::LogError("Update reply: resource address ignored, it is neither http nor https : " + *v);
    }
  }
  closeTitle = Counted(reply, "close_title").value_or(" ");
  closeContent = Counted(reply, "close_content").value_or(" ");
  const auto open = Counted(reply, "is_open");
  // The service counts as open only when the reply says so: a missing is_open closes it, and so
  // does 0, whether sent as a number or as a string, since TextForm makes both "0".
  serviceClosed = !open || *open == "0";
  return true;
}

engine::Routine AssetbundleUpdater::OutnetGetUrlList() {
  for (;;) {
    const std::string args = veldrin::FormatWith("{0}mac_id={1}&is_test={2}", GetStartupUrl(),
                                                 engine::SystemInfo::deviceUniqueIdentifier(), 1);
    auto www = engine::WebRequest::Get(args);
    www->set_timeout(QUERY_TIMEOUT_SECONDS);
    www->SendWebRequest();
    co_await engine::WaitUntil{[&www] { return www->isDone() || www->downloadedBytes() > MAX_REPLY_BYTES; }};
    std::string error;
    if (!www->isDone() || www->bytes().size() > MAX_REPLY_BYTES) {
      error = "the reply is larger than " + std::to_string(MAX_REPLY_BYTES) + " bytes";
    } else {
      error = www->error();
    }
    if (error.empty() && !ApplyReply(www->text())) error = "Deserialize url list null!";
    www->Dispose();
    if (error.empty()) break;
    Logger::LogError("Get url list for args {0} with err : {1}", args, error);
    co_await Notice(UINoticeTip::NETWORK_ERROR_TITLE, UINoticeTip::CHECK_UPDATE_FAILED_TEXT, UINoticeTip::RETRY_BUTTON);
  }
  if (serviceClosed) {
    co_await Notice(closeTitle, closeContent, UINoticeTip::QUIT_BUTTON);
    engine::Application::Quit();
  }
}

engine::Routine AssetbundleUpdater::InternalGetUrlList() {
  auto* mgr = AssetBundleManager::Instance();
  ResourceWebRequester* request =
      Request([&] { return mgr->RequestAssetFileAsync(ServerUrlFileName, true); }, ServerUrlFileName);
  co_await request;
  const std::string base = TextOf(request);
  if (!ChannelManager::Instance()->IsGooglePlay()) {
    URLSetting::APP_DOWNLOAD_URL = base + ChannelManager::Instance()->GetProductName() + ".apk";
  }
  URLSetting::SERVER_RESOURCE_URL = base + "AssetBundles/";
  Dispose(request);
  co_await DownloadServerVersion(BuildUtils::AppVersionFileName, serverAppVersion);
  co_await DownloadServerVersion(BuildUtils::ResVersionFileName, serverResVersion);
}

engine::Routine AssetbundleUpdater::DownloadServerVersion(const char* fileName, std::string& version) {
  auto* mgr = AssetBundleManager::Instance();
  ResourceWebRequester* request = Request([&] { return mgr->DownloadAssetFileAsync(fileName); }, fileName);
  std::string error;
  co_await AwaitWithin(request, MAX_REPLY_BYTES, error);
  // `version` refers to a member and is written on success only; after a failure it still holds
  // the client's own value and the check goes on with that.
  if (error.empty()) {
    version = TrimAndDropCarriageReturns(request->text());
  } else {
    co_await Notice(UINoticeTip::NETWORK_ERROR_TITLE, UINoticeTip::CHECK_UPDATE_FAILED_TEXT, UINoticeTip::RETRY_BUTTON);
    Logger::LogError(std::string("Download :  ") + fileName + "\n from url : " + UrlOf(request, fileName) +
                     "\n err : " + error);
  }
  // Disposed last because the log text above still reads the request's url.
  Dispose(request);
}

engine::Routine AssetbundleUpdater::CheckGameUpdate(bool isInternal) {
  for (;;) {
    co_await CheckIfNeededUpdate(isInternal);
    std::erase_if(needDownloadList, [](const std::string& n) { return n.empty(); });
    if (needDownloadList.empty()) {
      co_await UpdateFinish();
      co_return;
    }
    co_await GetDownloadAssetBundlesSize();
    if (ShowUpdatePrompt(downloadSize) || isInternal) {
      const std::string text = veldrin::FormatWith(UINoticeTip::UPDATE_PROMPT_FORMAT, KBSizeToString(downloadSize));
      co_await Notice(UINoticeTip::UPDATE_PROMPT_TITLE, text, UINoticeTip::CONFIRM_BUTTON);
    }
    SetStatus("");
    if (auto* s = slider.get()) {
      s->set_normalizedValue(0);
      s->gameObject()->SetActive(true);
    }
    totalDownloadCount = static_cast<std::int32_t>(needDownloadList.size());
    finishedDownloadCount = 0;
    co_await StartUpdate();
    if (needDownloadList.empty()) break;
    // The server's content changed under this update: start again from its manifest. What is staged
    // already and still matches is not fetched again.
    stagedList.clear();
  }
  if (auto* s = slider.get()) s->set_normalizedValue(1);
  co_await UpdateFinish();
  co_await FetchNotice();
}

engine::Routine AssetbundleUpdater::CheckIfNeededUpdate(bool isInternal) {
  localManifest = &AssetBundleManager::Instance()->curManifest();
  hostManifest = AssetBundles::Manifest();
  co_await DownloadHostManifest(hostManifest.AssetbundleName(), isInternal);
  needDownloadList = localManifest->CompareTo(hostManifest);
  if (AssetBundles::AssetBundleRoots::packagedOnly() && hostManifest.assetbundleManifest()) {
    // The folder's content is not in use and not trusted: a bundle is fetched unless what the resource
    // manager reads after the switch-over (the folder's copy where there is one, else the package's)
    // already holds the server's content.
    needDownloadList.clear();
    for (const auto& name : hostManifest.GetAllAssetBundleNames()) {
      const engine::Hash128 hash = hostManifest.GetAssetBundleHash(name);
      const bool current = AssetBundleUtility::CheckPersistentFileExsits(name)
                               ? UpdateStaging::IsInstalled(name, hash)
                               : localManifest->GetAssetBundleHash(name) == hash;
      if (!current) needDownloadList.push_back(name);
    }
  }
}

engine::Routine AssetbundleUpdater::DownloadHostManifest(std::string assetbundleName, bool isInternal) {
  auto* mgr = AssetBundleManager::Instance();
  for (;;) {
    ResourceWebRequester* request =
        Request([&] { return mgr->DownloadAssetBundleAsync(assetbundleName); }, assetbundleName);
    std::string error;
    co_await AwaitWithin(request, MAX_MANIFEST_BYTES, error);
    if (error.empty()) {
      auto bundle = request->assetbundle();
      hostManifest.LoadFromAssetbundle(bundle);
      if (bundle) bundle->Unload(false);
      if (!hostManifest.assetbundleManifest()) {
        error = "the download holds no bundle manifest";
      } else {
        // A manifest whose names could write outside the resource folder, or name one file twice, is
        // refused whole.
        error = UpdateStaging::ManifestNamesError(hostManifest.GetAllAssetBundleNames());
      }
      if (error.empty()) {
        const auto& bytes = request->bytes();
        hostManifest.SaveBytes(CustomDataStruct::ByteArray::CopyOf(std::span<const std::uint8_t>(bytes)));
        Dispose(request);
        co_return;
      }
      hostManifest = AssetBundles::Manifest();
    }
    co_await Notice(UINoticeTip::NETWORK_ERROR_TITLE, UINoticeTip::CHECK_UPDATE_FAILED_TEXT, UINoticeTip::RETRY_BUTTON);
    Logger::LogError("Download host manifest :  " + assetbundleName +
                     "\n from url : " + UrlOf(request, assetbundleName) + "\n err : " + error);
    Dispose(request);
    // The internal path goes on with an empty server manifest: nothing to download.
    if (isInternal) co_return;
  }
}

engine::Routine AssetbundleUpdater::GetDownloadAssetBundlesSize() {
  auto* mgr = AssetBundleManager::Instance();
  const std::string fileName = BuildUtils::AssetBundlesSizeFileName;
  std::string text;
  for (;;) {
    ResourceWebRequester* request = Request([&] { return mgr->DownloadAssetFileAsync(fileName); }, fileName);
    std::string error;
    co_await AwaitWithin(request, MAX_SIZE_LIST_BYTES, error);
    if (error.empty()) {
      text = TrimAndDropCarriageReturns(request->text());
      Dispose(request);
      break;
    }
    co_await Notice(UINoticeTip::NETWORK_ERROR_TITLE, UINoticeTip::CHECK_UPDATE_FAILED_TEXT, UINoticeTip::RETRY_BUTTON);
    Logger::LogError("Download assetbundls_size :  " + fileName + "\n from url : " + UrlOf(request, fileName) +
                     "\n err : " + error);
    Dispose(request);
  }

  downloadSize = 0;
  std::unordered_map<std::string, std::int32_t> sizes;
  std::size_t at = 0;
  while (at <= text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    if (line.empty()) {
      Logger::LogError("line empty!");
      continue;
    }
    const std::size_t comma = line.find(',');
    if (comma == std::string::npos) {
      Logger::LogError("line split err : " + line);
      continue;
    }
    const std::size_t next = line.find(',', comma + 1);
    const auto size = BuildUtils::ParseInt32(std::string_view(line).substr(comma + 1, next - comma - 1));
    if (!size) Logger::LogError("size TryParse err : " + line);
    sizes[line.substr(0, comma)] = size.value_or(0);  // a name listed twice counts with its last size
  }
  bundleSizes = sizes;
  std::int64_t sum = 0;
  for (const auto& name : needDownloadList) {
    const auto it = sizes.find(name);
    if (it == sizes.end()) {
      Logger::LogError("no assetbundle size info : " + name);
      continue;
    }
    sum += it->second;
  }
  downloadSize = static_cast<std::int32_t>(std::clamp<std::int64_t>(sum, std::numeric_limits<std::int32_t>::min(),
                                                                    std::numeric_limits<std::int32_t>::max()));
}

bool AssetbundleUpdater::ShowUpdatePrompt(int size) const {
  // With no positive limit set, a local network connection skips the prompt. On other connections
  // such a limit lets any size of 0 or more prompt.
  if (UPDATE_SIZE_LIMIT <= 0 &&
      engine::Application::internetReachability() == engine::NetworkReachability::ReachableViaLocalAreaNetwork) {
    return false;
  }
  return size >= UPDATE_SIZE_LIMIT;
}

engine::Routine AssetbundleUpdater::StartUpdate() {
  for (;;) {
    UpdateStaging::PreparePartials();
    downloadingRequest.clear();
    isDownloading = true;
    hasError = false;
    writeFailed = hashMismatch = otherFailure = false;
    co_await engine::WaitWhile{[this] { return isDownloading; }};
    if (stepError) std::rethrow_exception(std::exchange(stepError, nullptr));
    if (needDownloadList.empty()) co_return;
    if (writeFailed) {
      // The disk, not the network: the player must make room (or the folder writable) first.
      co_await Notice(UINoticeTip::STORAGE_FULL_TITLE, UINoticeTip::STORAGE_FULL_TEXT, UINoticeTip::RETRY_BUTTON);
    } else {
      co_await Notice(UINoticeTip::NETWORK_ERROR_TITLE, UINoticeTip::UPDATE_FAILED_TEXT, UINoticeTip::RETRY_BUTTON);
    }
    // Only mismatches: the caller starts again from the server's manifest (the list stays non-empty).
    if (hashMismatch && !writeFailed && !otherFailure) co_return;
    // The counts stay, so the bar goes on from where it stood; the failed names are fetched first.
  }
}

void AssetbundleUpdater::FailDownload(const std::string& name, const std::string& url, const std::string& error,
                                      Failure kind) {
  Logger::LogError("Error when downloading file : " + name + "\n from url : " + url + "\n err : " + error);
  hasError = true;
  writeFailed |= kind == Failure::Write;
  hashMismatch |= kind == Failure::HashMismatch;
  otherFailure |= kind == Failure::Network;
  needDownloadList.push_back(name);
}

void AssetbundleUpdater::FinishDownload(ResourceWebRequester* request) {
  const std::string& name = request->assetbundleName();
  std::string error = request->error();
  Failure kind = request->errorKind() == engine::WebErrorKind::Write ? Failure::Write : Failure::Network;
  if (error.empty()) {
    // The body is in its partial file already, hashed on the way by the web worker.
    const auto digest = request->bodySha256();
    engine::Hash128 got;
    std::copy_n(digest.begin(), got.bytes.size(), got.bytes.begin());
    const engine::Hash128 expected = hostManifest.GetAssetBundleHash(name);
    if (got != expected) {
      UpdateStaging::DiscardPartial(name);
      error = "content hash " + got.ToString() + " does not match the manifest's " + expected.ToString();
      kind = Failure::HashMismatch;
    } else if (!UpdateStaging::Commit(name)) {
      error = "the file could not be written: " + UpdateStaging::StagedPath(name);
      kind = Failure::Write;
    }
  }
  if (!error.empty()) {
    FailDownload(name, request->url(), error, kind);
    return;
  }
  ++finishedDownloadCount;
  stagedList.push_back(name);
}

void AssetbundleUpdater::Update() {
  if (!isDownloading) return;
  try {
    DownloadStep();
  } catch (const std::bad_alloc&) {
    // Handed to the update routine, which ends the update with it.
    stepError = std::current_exception();
    isDownloading = false;
  } catch (const std::system_error&) {
    stepError = std::current_exception();
    isDownloading = false;
  }
}

void AssetbundleUpdater::DownloadStep() {
  for (std::size_t i = downloadingRequest.size(); i-- > 0;) {
    ResourceWebRequester* request = downloadingRequest[i];
    if (!request->isDone()) continue;
    downloadingRequest.erase(downloadingRequest.begin() + static_cast<std::ptrdiff_t>(i));
    FinishDownload(request);
    request->Dispose();
  }

  if (!hasError) {
    auto* mgr = AssetBundleManager::Instance();
    while (downloadingRequest.size() < static_cast<std::size_t>(MAX_DOWNLOAD_NUM) && !needDownloadList.empty()) {
      const std::string name = std::move(needDownloadList.back());
      needDownloadList.pop_back();
      if (UpdateStaging::IsStaged(name, hostManifest.GetAssetBundleHash(name))) {
        // Fetched and staged by an interrupted earlier run.
        ++finishedDownloadCount;
        stagedList.push_back(name);
        continue;
      }
      ResourceWebRequester* request = Request([&] { return mgr->DownloadAssetFileAsync(name); }, name);
      if (request == nullptr) {
        FailDownload(name, UrlOf(request, name), ErrorOf(request));
        break;
      }
      if (auto size = bundleSizes.find(name); size != bundleSizes.end() && size->second > 0)
        request->set_expectedSize(static_cast<std::uint64_t>(size->second) * 1024);  // listed in kilobytes
      request->set_downloadFile(UpdateStaging::PartialPath(name), true, UpdateStaging::flushToDisk);
      downloadingRequest.push_back(request);
    }
    peakDownloading = std::max(peakDownloading, static_cast<int>(downloadingRequest.size()));
  }
  if (downloadingRequest.empty()) isDownloading = false;
  UpdateProgress();
}

void AssetbundleUpdater::UpdateProgress() {
  auto* s = slider.get();
  if (s == nullptr || totalDownloadCount <= 0) return;
  // Each file has an equal share of the bar, whatever its size. With 4 files, 2 finished and one
  // half loaded, the value is 0.25 x 2 + 0.25 x 0.5 = 0.625.
  const float f = 1.0f / static_cast<float>(totalDownloadCount);
  float value = f * static_cast<float>(finishedDownloadCount);
  for (const auto* request : downloadingRequest) value += f * request->progress();
  s->set_normalizedValue(value);
}

engine::Routine AssetbundleUpdater::UpdateFinish() {
  SetStatus("");
  // Bundles first, the manifest cache after them, the resource version last: a kill at any point
  // leaves either the old version or a journal that the next launch completes.
  std::vector<UpdateStaging::Move> moves;
  for (auto& name : stagedList) moves.push_back({name, hostManifest.GetAssetBundleHash(name)});
  stagedList.clear();
  const bool withManifest = !hostManifest.manifestBytes.isNull() && !hostManifest.manifestBytes.empty();
  if (withManifest) {
    moves.push_back({hostManifest.AssetbundleName(), engine::Hash128::Compute(hostManifest.manifestBytes.span())});
  }
  // A switch-over that fails (the disk refuses a write or a move) is offered again like a failed
  // download, so the game never runs on a half-moved version; what was moved already stays moved.
  for (;;) {
    if (!withManifest || UpdateStaging::Stage(hostManifest.AssetbundleName(), hostManifest.manifestBytes.span())) {
      // The staged files are flushed and hashed on another thread while the frames go on; the
      // switch-over itself then only writes the journal and renames.
      const UpdateStaging::Verification verification(moves);
      co_await engine::WaitUntil{[&verification] { return verification.isDone(); }};
      if (UpdateStaging::SwitchOver(moves, serverResVersion, &verification)) break;
    }
    // A write or a move below the persistent root failed: the disk's fault, never the network's.
    co_await Notice(UINoticeTip::STORAGE_FULL_TITLE, UINoticeTip::STORAGE_FULL_TEXT, UINoticeTip::RETRY_BUTTON);
  }
  clientResVersion = serverResVersion;
  // The folder is consistent again: its content is used from now on.
  AssetBundles::AssetBundleRoots::set_packagedOnly(false);

  auto* mgr = AssetBundleManager::Instance();
  co_await mgr->Cleanup();
  co_await mgr->Initialize();
  const std::string luaBundle = XLuaManager::Instance()->AssetbundleName();
  mgr->SetAssetBundleResident(luaBundle, true);
  auto* loader = mgr->LoadAssetBundleAsync(luaBundle);
  co_await loader;
  if (loader) loader->Dispose();
  XLuaManager::Instance()->Restart();
  XLuaManager::Instance()->StartHotfix(false);
}

engine::Routine AssetbundleUpdater::FetchNotice() {
  if (URLSetting::NOTICE_URL.empty()) co_return;
  char stamp[32];
  const auto r = std::to_chars(stamp, stamp + sizeof stamp, timeStamp);
  // The changing query makes the address differ from launch to launch, so a cache does not answer
  // with an older notice.
  const std::string url = URLSetting::NOTICE_URL + "?v" + std::string(stamp, r.ptr);
  auto* mgr = AssetBundleManager::Instance();
  ResourceWebRequester* request = Request([&] { return mgr->DownloadWebResourceAsync(url); }, url);
  std::string error;
  co_await AwaitWithin(request, MAX_REPLY_BYTES, error);
  // A failure is passed over without a message or retry, and the file from an earlier download
  // stays; the notice does not hold up the start.
  if (error.empty()) {
    GameUtility::SafeWriteAllText(AssetBundleUtility::GetPersistentDataPath(BuildUtils::UpdateNoticeFileName),
                                  request->text());
  }
  Dispose(request);
}

engine::Routine AssetbundleUpdater::StartGame() {
  SetStatus("");
  Logger::set_clientVerstion(clientAppVersion);
  ChannelManager::Instance()->resVersion = serverResVersion;
  ChannelManager::Instance()->isEngineEditor = "0";
  // The switch-over is over: another copy of the game may use the folder now.
  PersistentFolderLock::Release();
  StartTapLogin();
  co_return;
}

void AssetbundleUpdater::StartTapLogin() {
  // Registered before Create, so the remover is in place by the time the login runs.
  GameChannel::LoginWithAntiAddictionBase::SetNoticeDialogRemover([] { UINoticeTip::Instance()->DestroySelf(); });
  GameChannel::FangchenMi::Create(veldrin::settings::kStoreClientId, true);
  // Takes this updater with it after a delay, so no update work may be pending by now; StartUpdate
  // returns only when downloadingRequest is empty.
  engine::Object::Destroy(gameObject(), 0.5);
}

void AssetbundleUpdater::RealStartGame() {
  XLuaManager::Instance()->StartGame();
  CustomDataStruct::Helper::Startup();
  UINoticeTip::Instance()->DestroySelf();
}

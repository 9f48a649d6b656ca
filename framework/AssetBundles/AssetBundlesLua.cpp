// Script access to the asset-bundle subsystem: naming and paths (AssetBundleUtility), the asset path
// map, the manifest, the resource manager with its singleton access, and the pooled requesters and
// loaders. Null texts (no bundle name, no download address, no error, a requester's name and URL while
// empty, as before its first Init) reach scripts as nil. Out parameters come back as extra results
// (MapAssetPath answers ok, bundle name, asset name); name lists are Lua arrays; bytes are Lua strings.
// The manager's routines (Initialize, Cleanup) start on the manager and answer an engine.Coroutine
// whose isDone a script can wait on. Pooled operations are owned by their pools and reach scripts by
// reference; a disposed one is a Lua error until its pool hands it out again. The loaders' base members
// (asset, assetbundle, assetbundleName) stand in for reflection access to the base types.
#include "framework/AssetBundles/AssetBundlesLua.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "engine/assets/AssetBundle.h"
#include "engine/core/Routine.h"
#include "framework/AssetBundles/AssetAsyncLoader.h"
#include "framework/AssetBundles/AssetBundleAsyncLoader.h"
#include "framework/AssetBundles/AssetBundleManager.h"
#include "framework/AssetBundles/AssetBundleUtility.h"
#include "framework/AssetBundles/AssetsPathMapping.h"
#include "framework/AssetBundles/Manifest.h"
#include "framework/AssetBundles/ResourceWebRequester.h"
#include "luabind/Luabind.h"

namespace {

using namespace AssetBundles;

// What an asset loader loads from: a bundle loader, or an asset already cached.
struct LoaderOrAsset {
  BaseAssetBundleAsyncLoader* loader = nullptr;
  std::shared_ptr<engine::Asset> asset;
};

}  // namespace

template <>
struct luabind::Convert<LoaderOrAsset> {
  static constexpr const char* script = "AssetBundles.BaseAssetBundleAsyncLoader | engine.Asset";
  static LoaderOrAsset Get(lua_State* L, int idx) {
    if (auto* loader = static_cast<BaseAssetBundleAsyncLoader*>(ToObject(L, idx, TypeOf<BaseAssetBundleAsyncLoader>())))
      return {loader, nullptr};
    return {nullptr, CheckShared<engine::Asset>(L, idx)};
  }
};

namespace {
using luabind::NilIfEmpty;
using luabind::Thunk;

// A path helper taking nil like an empty path; an empty result (no bundle name) is nil.
template <std::string (*F)(std::string_view)>
std::optional<std::string> Path(std::optional<std::string_view> path) {
  std::string out = F(path.value_or(std::string_view()));
  if (out.empty()) return std::nullopt;
  return out;
}

// MapAssetPath(path) -> ok, bundle name, asset name (nil, nil when the map does not list the path).
template <class Map>
std::tuple<bool, std::optional<std::string>, std::optional<std::string>> MapAssetPath(const Map& map,
                                                                                      std::string_view path) {
  std::string bundle, asset;
  if (!map.MapAssetPath(path, bundle, asset)) return {false, std::nullopt, std::nullopt};
  return {true, std::move(bundle), std::move(asset)};
}

void SaveBytes(Manifest& m, std::string_view bytes) { m.SaveBytes(CustomDataStruct::ByteArray::CopyOf(bytes)); }
std::string AssetBundleHash(const Manifest& m, std::string_view name) { return m.GetAssetBundleHash(name).ToString(); }

std::shared_ptr<engine::Coroutine> Started(AssetBundleManager& m, engine::Routine r) {
  return std::make_shared<engine::Coroutine>(m.StartCoroutine(std::move(r)));
}
std::shared_ptr<engine::Coroutine> Initialize(AssetBundleManager& m) { return Started(m, m.Initialize()); }
std::shared_ptr<engine::Coroutine> Cleanup(AssetBundleManager& m) { return Started(m, m.Cleanup()); }
// The manifest lives inside the manager; the script's reference keeps the manager's memory.
std::shared_ptr<Manifest> CurManifest(AssetBundleManager& m) {
  return std::shared_ptr<Manifest>(m.weak_from_this().lock(), &m.curManifest());
}
void AddAssetbundleAssetsCache(AssetBundleManager& m, const std::string& name,
                               std::optional<std::string_view> postfix) {
  m.AddAssetbundleAssetsCache(name, postfix.value_or(std::string_view()));
}
ResourceWebRequester* RequestAssetFileAsync(AssetBundleManager& m, const std::string& file,
                                            std::optional<bool> packagedOnly) {
  return m.RequestAssetFileAsync(file, packagedOnly.value_or(false));
}
bool UnloadUnusedAssetBundle(AssetBundleManager& m, const std::string& name, std::optional<bool> unloadAll,
                             std::optional<bool> dependencies) {
  return m.UnloadUnusedAssetBundle(name, unloadAll.value_or(false), dependencies.value_or(true));
}
int UnloadAllUnusedResidentAssetBundles(AssetBundleManager& m, std::optional<bool> unloadAll,
                                        std::optional<bool> dependencies) {
  return m.UnloadAllUnusedResidentAssetBundles(unloadAll.value_or(false), dependencies.value_or(true));
}
BaseAssetAsyncLoader* LoadAssetAsync(AssetBundleManager& m, const std::string& path) { return m.LoadAssetAsync(path); }

void RequesterInit(ResourceWebRequester& r, std::string name, std::string url, std::optional<bool> noCache) {
  r.Init(std::move(name), std::move(url), noCache.value_or(false));
}
void BundleLoaderInit(AssetBundleAsyncLoader& l, std::string name, std::optional<std::vector<std::string>> deps) {
  l.Init(std::move(name), deps ? &*deps : nullptr);
}
// Init(assetName, bundle loader or cached asset) of an asset loader.
void AssetLoaderInit(AssetAsyncLoader& l, std::string name, const LoaderOrAsset& from) {
  if (from.loader) return l.Init(std::move(name), from.loader);
  l.Init(std::move(name), from.asset);
}

// A text property answering nil where the host's text is empty.
constexpr luabind::SignatureOf kNilText = luabind::Signature<std::optional<std::string>()>;

// The members every pooled operation shares.
template <class Op>
luabind::Class<Op>& Pooled(luabind::Class<Op>& c) {
  return c.template Static<&Op::Get>("Get")
      .template Static<&Op::Recycle>("Recycle")
      .template Method<&Op::IsDone>("IsDone")
      .template Method<&Op::Progress>("Progress")
      .template Method<&Op::Update>("Update")
      .template Method<&Op::Dispose>("Dispose")
      .template Property<&Op::Sequence>("Sequence")
      .Disposed([](const Op& op) { return op.isDisposed(); });
}

}  // namespace

void RegisterAssetBundlesLua(lua_State* L) {
  using U = AssetBundleUtility;
  luabind::Class<U>(L, "AssetBundles.AssetBundleUtility")
      .Static<&Path<&U::GetStreamingAssetsFilePath>>("GetStreamingAssetsFilePath")
      .Static<&Path<&U::GetStreamingAssetsDataPath>>("GetStreamingAssetsDataPath")
      .Static<&Path<&U::GetPersistentFilePath>>("GetPersistentFilePath")
      .Static<&Path<&U::GetPersistentDataPath>>("GetPersistentDataPath")
      .Static<&U::CheckPersistentFileExsits>("CheckPersistentFileExsits")
      .Static<&Path<&U::GetAssetBundleFileUrl>>("GetAssetBundleFileUrl")
      .Static<&Path<&U::AssetBundlePathToAssetBundleName>>("AssetBundlePathToAssetBundleName")
      .Static<&Path<&U::PackagePathToAssetsPath>>("PackagePathToAssetsPath")
      .Static<&U::IsPackagePath>("IsPackagePath")
      .Static<&Path<&U::AssetsPathToPackagePath>>("AssetsPathToPackagePath");
  luabind::Class<AssetsPathMapping>(L, "AssetBundles.AssetsPathMapping")
      .Constructor<>()
      .Method<&AssetsPathMapping::Initialize>("Initialize")
      .Method<&MapAssetPath<AssetsPathMapping>>("MapAssetPath")
      .Method<&AssetsPathMapping::GetAllAssetNames>("GetAllAssetNames")
      .Method("GetAssetBundleName", NilIfEmpty<Thunk<&AssetsPathMapping::GetAssetBundleName>>,
              luabind::Signature<std::optional<std::string>(const std::string&)>)
      .Property<&AssetsPathMapping::AssetbundleName>("AssetbundleName")
      .Property<&AssetsPathMapping::AssetName>("AssetName");
  luabind::Class<Manifest>(L, "AssetBundles.Manifest")
      .Method<&Manifest::LoadFromAssetbundle>("LoadFromAssetbundle")
      .Method<&SaveBytes>("SaveBytes")
      .Method<&Manifest::SaveToDiskCahce>("SaveToDiskCahce")
      .Method<&AssetBundleHash>("GetAssetBundleHash")
      .Method<&Manifest::GetAllAssetBundleNames>("GetAllAssetBundleNames")
      .Method<&Manifest::GetAllAssetBundlesWithVariant>("GetAllAssetBundlesWithVariant")
      .Method<&Manifest::GetAllDependencies>("GetAllDependencies")
      .Method<&Manifest::GetDirectDependencies>("GetDirectDependencies")
      .Method<&Manifest::CompareTo>("CompareTo")
      .Property<&Manifest::assetbundleManifest>("assetbundleManifest")
      .Property<&Manifest::AssetbundleName>("AssetbundleName")
      .Property<&Manifest::Length>("Length");
  using R = ResourceWebRequester;
  luabind::Class<R> requester(L, "AssetBundles.ResourceWebRequester");
  Pooled(requester)
      .Method<&RequesterInit>("Init")
      .Method<&R::Start>("Start")
      .Property<&R::noCache>("noCache")
      .Property("assetbundleName", NilIfEmpty<luabind::Getter<&R::assetbundleName>>, kNilText)
      .Property("url", NilIfEmpty<luabind::Getter<&R::url>>, kNilText)
      .Property<&R::assetbundle>("assetbundle")
      .Property<&R::bytes>("bytes")
      .Property<&R::text>("text")
      .Property("error", NilIfEmpty<luabind::Getter<&R::error>>, kNilText);
  using BB = BaseAssetBundleAsyncLoader;
  luabind::Class<BB>(L, "AssetBundles.BaseAssetBundleAsyncLoader")
      .Property("assetbundleName", NilIfEmpty<luabind::Getter<&BB::assetbundleName>>, kNilText)
      .Property<&BB::assetbundle>("assetbundle");
  luabind::Class<AssetBundleAsyncLoader> bundleLoader(L, "AssetBundles.AssetBundleAsyncLoader");
  Pooled(bundleLoader.Base<BB>()).Method<&BundleLoaderInit>("Init");
  luabind::Class<BaseAssetAsyncLoader>(L, "AssetBundles.BaseAssetAsyncLoader")
      .Property<&BaseAssetAsyncLoader::asset>("asset");
  luabind::Class<AssetAsyncLoader> assetLoader(L, "AssetBundles.AssetAsyncLoader");
  Pooled(assetLoader.Base<BaseAssetAsyncLoader>())
      .Method<&AssetLoaderInit>("Init")
      .Property("AssetName", NilIfEmpty<luabind::Getter<&AssetAsyncLoader::AssetName>>, kNilText);
  using M = AssetBundleManager;
  luabind::Class<M>(L, "AssetBundles.AssetBundleManager")
      .StaticProperty<&M::Instance>("Instance")
      .StaticProperty<&M::ManifestBundleName>("ManifestBundleName")
      .StaticProperty("DownloadUrl", NilIfEmpty<Thunk<&M::DownloadUrl>>, kNilText)
      .Method<&M::Startup>("Startup")
      .Method<&M::DestroySelf>("DestroySelf")
      .Method<&M::Dispose>("Dispose")
      .Method<&M::TestHotfix>("TestHotfix")
      .Method<&Initialize>("Initialize")
      .Method<&Cleanup>("Cleanup")
      .Method<&M::SetAssetBundleResident>("SetAssetBundleResident")
      .Method<&M::IsAssetBundleResident>("IsAssetBundleResident")
      .Method<&M::IsAssetBundleLoaded>("IsAssetBundleLoaded")
      .Method<&M::GetAssetBundleCache>("GetAssetBundleCache")
      .Method<&M::IsAssetLoaded>("IsAssetLoaded")
      .Method<&M::GetAssetCache>("GetAssetCache")
      .Method<&M::AddAssetCache>("AddAssetCache")
      .Method<&AddAssetbundleAssetsCache>("AddAssetbundleAssetsCache")
      .Method<&M::ClearAssetsCache>("ClearAssetsCache")
      .Method<&M::GetAssetBundleAsyncCreater>("GetAssetBundleAsyncCreater")
      .Method<&M::LoadAssetBundleAsync>("LoadAssetBundleAsync")
      .Method<&M::DownloadWebResourceAsync>("DownloadWebResourceAsync")
      .Method<&M::DownloadAssetFileAsync>("DownloadAssetFileAsync")
      .Method<&M::DownloadAssetBundleAsync>("DownloadAssetBundleAsync")
      .Method<&RequestAssetFileAsync>("RequestAssetFileAsync")
      .Method<&M::RequestAssetBundleAsync>("RequestAssetBundleAsync")
      .Method<&UnloadUnusedAssetBundle>("UnloadUnusedAssetBundle")
      .Method<&UnloadAllUnusedResidentAssetBundles>("UnloadAllUnusedResidentAssetBundles")
      .Method<&MapAssetPath<M>>("MapAssetPath")
      .Method<&LoadAssetAsync>("LoadAssetAsync")
      .Property<&CurManifest>("curManifest")
      .Property<&M::IsProsessRunning>("IsProsessRunning")
      // Not static in the scripts' view: read on the instance as well as on the type.
      .Property("DownloadUrl", NilIfEmpty<Thunk<&M::DownloadUrl>>, kNilText);
}

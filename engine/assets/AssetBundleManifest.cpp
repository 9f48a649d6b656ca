/*
 * Builds, checks and queries the bundle catalogue. Parse checks the shape of the JSON and fills
 * BundleInfo records; Create then checks names and dependencies and computes the closures, so both
 * routes obey the same rules. The three members belong together: bundles_ holds the build order,
 * index_ maps a name to its position there, and closures_ runs parallel to bundles_.
 */
#include "engine/assets/AssetBundleManifest.h"

#include "engine/assets/JsonGuard.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <unordered_set>

namespace engine {

namespace {

void SetError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

}  // namespace

std::shared_ptr<AssetBundleManifest> AssetBundleManifest::Create(std::vector<BundleInfo> bundles, std::string* error) {
  if (bundles.size() > kMaxBundles) {
    SetError(error, "too many bundles");
    return nullptr;
  }
  std::shared_ptr<AssetBundleManifest> m(new AssetBundleManifest());
  m->bundles_ = std::move(bundles);
  for (std::size_t i = 0; i < m->bundles_.size(); ++i) {
    const auto& name = m->bundles_[i].name;
    if (name.empty()) {
      SetError(error, "empty bundle name");
      return nullptr;
    }
    // emplace leaves an existing key alone and reports false, which reveals a repeated name
    // without a second lookup.
    if (!m->index_.emplace(name, i).second) {
      SetError(error, "bundle listed twice: " + name);
      return nullptr;
    }
  }
  // Runs once the index is complete, so a bundle may depend on one listed after it. It also
  // guarantees that index_.at below finds every name.
  for (const auto& b : m->bundles_) {
    for (const auto& d : b.dependencies) {
      if (!m->index_.count(d)) {
        SetError(error, "bundle " + b.name + " depends on unknown bundle " + d);
        return nullptr;
      }
    }
  }
  // Transitive closures, breadth first, each name once, never the bundle itself.
  m->closures_.resize(m->bundles_.size());
  // Counts names over all closures together. A chain of n bundles stores n(n-1)/2 names: 2048
  // bundles give 2,096,128 and stay under the cap of 2,097,152, while 2049 give 2,098,176 and are
  // refused.
  std::size_t stored = 0;
  for (std::size_t i = 0; i < m->bundles_.size(); ++i) {
    std::vector<std::string>& out = m->closures_[i];
    // Starting with i already seen keeps the bundle out of its own closure, and the set makes
    // dependency cycles end.
    std::unordered_set<std::size_t> seen{i};
    std::vector<std::size_t> frontier{i};
    // frontier is the queue and grows inside the loop, so it is walked by index; push_back could
    // invalidate iterators. If A lists B and C, B lists D, and C lists D and A, the closure of A
    // becomes B, C, D.
    for (std::size_t f = 0; f < frontier.size(); ++f) {
      for (const auto& d : m->bundles_[frontier[f]].dependencies) {
        std::size_t j = m->index_.at(d);
        if (seen.insert(j).second) {
          if (++stored > kMaxClosureEntries) {
            SetError(error, "dependencies reach too many bundles");
            return nullptr;
          }
          frontier.push_back(j);
          out.push_back(d);
        }
      }
    }
  }
  return m;
}

std::shared_ptr<AssetBundleManifest> AssetBundleManifest::Parse(std::string_view json, std::string* error) {
  // The expected layout nests four deep (root, bundle array, bundle, dependency array), so 16
  // leaves room for extra members, which are ignored.
  if (!JsonNestingWithin(json, 16)) {
    SetError(error, "manifest nests too deep");
    return nullptr;
  }
  rapidjson::Document doc;
  // The iterative parser keeps its state on the heap rather than the call stack.
  doc.Parse<rapidjson::kParseIterativeFlag>(json.data(), json.size());
  if (doc.HasParseError()) {
    SetError(error, std::string("manifest is not JSON: ") + rapidjson::GetParseError_En(doc.GetParseError()));
    return nullptr;
  }
  if (!doc.IsObject() || !doc.HasMember("format") || !doc["format"].IsInt() || doc["format"].GetInt() != 1 ||
      !doc.HasMember("bundles") || !doc["bundles"].IsArray()) {
    SetError(error, "manifest lacks \"format\": 1 or the \"bundles\" array");
    return nullptr;
  }
  const auto& arr = doc["bundles"];
  // Create checks this too, but here it comes before the reserve and the copying of names.
  if (arr.Size() > kMaxBundles) {
    SetError(error, "too many bundles");
    return nullptr;
  }
  std::vector<BundleInfo> bundles;
  bundles.reserve(arr.Size());
  for (const auto& b : arr.GetArray()) {
    if (!b.IsObject() || !b.HasMember("name") || !b["name"].IsString() || !b.HasMember("hash") ||
        !b["hash"].IsString()) {
      SetError(error, "bundle entry lacks \"name\" or \"hash\"");
      return nullptr;
    }
    BundleInfo info;
    // Passing the length keeps names whole even when they contain an escaped zero character.
    info.name.assign(b["name"].GetString(), b["name"].GetStringLength());
    auto hash = Hash128::Parse(std::string_view(b["hash"].GetString(), b["hash"].GetStringLength()));
    if (!hash) {
      SetError(error, "bad hash of bundle " + info.name);
      return nullptr;
    }
    info.hash = *hash;
    // variant and dependencies may be absent, which leaves them empty; present with the wrong
    // type, they refuse the whole manifest.
    if (b.HasMember("variant")) {
      if (!b["variant"].IsString()) {
        SetError(error, "bad variant of bundle " + info.name);
        return nullptr;
      }
      info.variant.assign(b["variant"].GetString(), b["variant"].GetStringLength());
    }
    if (b.HasMember("dependencies")) {
      if (!b["dependencies"].IsArray()) {
        SetError(error, "bad dependencies of bundle " + info.name);
        return nullptr;
      }
      for (const auto& d : b["dependencies"].GetArray()) {
        if (!d.IsString()) {
          SetError(error, "bad dependencies of bundle " + info.name);
          return nullptr;
        }
        info.dependencies.emplace_back(d.GetString(), d.GetStringLength());
      }
    }
    bundles.push_back(std::move(info));
  }
  return Create(std::move(bundles), error);
}

// Writes variant and dependencies even when empty, and bundles in build order, so equal manifests
// give equal text.
std::string AssetBundleManifest::ToJson() const {
  rapidjson::StringBuffer buf;
  rapidjson::PrettyWriter<rapidjson::StringBuffer> w(buf);
  w.SetIndent(' ', 2);
  w.StartObject();
  w.Key("format");
  w.Int(1);
  w.Key("bundles");
  w.StartArray();
  for (const auto& b : bundles_) {
    w.StartObject();
    w.Key("name");
    w.String(b.name.data(), static_cast<rapidjson::SizeType>(b.name.size()));
    w.Key("hash");
    std::string hex = b.hash.ToString();
    w.String(hex.data(), static_cast<rapidjson::SizeType>(hex.size()));
    w.Key("variant");
    w.String(b.variant.data(), static_cast<rapidjson::SizeType>(b.variant.size()));
    w.Key("dependencies");
    w.StartArray();
    for (const auto& d : b.dependencies) w.String(d.data(), static_cast<rapidjson::SizeType>(d.size()));
    w.EndArray();
    w.EndObject();
  }
  w.EndArray();
  w.EndObject();
  return std::string(buf.GetString(), buf.GetSize()) + "\n";
}

// The result points into bundles_ and is valid only until ReleaseContent clears it. The name is
// copied because index_ has no lookup by string_view.
const AssetBundleManifest::BundleInfo* AssetBundleManifest::Find(std::string_view bundle) const {
  auto it = index_.find(std::string(bundle));
  return it == index_.end() ? nullptr : &bundles_[it->second];
}

std::vector<std::string> AssetBundleManifest::GetAllAssetBundles() const {
  std::vector<std::string> out;
  out.reserve(bundles_.size());
  for (const auto& b : bundles_) out.push_back(b.name);
  return out;
}

std::vector<std::string> AssetBundleManifest::GetAllAssetBundlesWithVariant() const {
  std::vector<std::string> out;
  for (const auto& b : bundles_) {
    if (!b.variant.empty()) out.push_back(b.name);
  }
  return out;
}

// Uses index_ directly instead of Find because the position is needed to reach closures_.
std::vector<std::string> AssetBundleManifest::GetAllDependencies(std::string_view bundle) const {
  auto it = index_.find(std::string(bundle));
  return it == index_.end() ? std::vector<std::string>{} : closures_[it->second];
}

std::vector<std::string> AssetBundleManifest::GetDirectDependencies(std::string_view bundle) const {
  const BundleInfo* b = Find(bundle);
  return b ? b->dependencies : std::vector<std::string>{};
}

// The zero hash for an unknown bundle fails isValid(), which lets callers tell it apart.
Hash128 AssetBundleManifest::GetAssetBundleHash(std::string_view bundle) const {
  const BundleInfo* b = Find(bundle);
  return b ? b->hash : Hash128{};
}

// Cleared together, since positions left in index_ would point past the emptied vectors. Queries
// afterwards answer as for unknown bundles.
void AssetBundleManifest::ReleaseContent() {
  bundles_.clear();
  closures_.clear();
  index_.clear();
}

}  // namespace engine

/*
 * Opens a zip archive held in memory, inflates and checks each asset entry up front, and hands the
 * contents out as assets by name. Both load functions meet in LoadFromMemory, which returns a
 * bundle only after the whole archive has passed; a failure returns through Fail, and the
 * half-filled bundle is dropped. Manifests and prefabs are parsed at open, while images and other
 * entries stay raw bytes until LoadAsset first asks for them. Unload empties the tables, so later
 * lookups find nothing.
 */
#include "engine/assets/AssetBundle.h"

#include <zip.h>

#include <fstream>
#include <iterator>

#include "engine/assets/AssetBundleManifest.h"
#include "engine/assets/Prefab.h"
#include "engine/assets/Sprite.h"
#include "engine/assets/TextAsset.h"
#include "engine/core/Console.h"

namespace engine {

namespace {

bool EndsWith(std::string_view s, std::string_view suffix) {
  // The size test comes first because the unsigned subtraction would wrap for a suffix longer than
  // the text.
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) {
    // Only ASCII letters change, so the result doesn't depend on the locale and UTF-8 bytes pass
    // through untouched.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool IsImage(std::string_view name) {
  std::string l = Lower(name);
  for (std::string_view ext : {".png", ".jpg", ".jpeg", ".tga", ".bmp"}) {
    if (EndsWith(l, ext)) return true;
  }
  return false;
}

std::shared_ptr<AssetBundle> Fail(const std::string& name, const std::string& reason) {
  Console::Write(LogType::Error, "AssetBundle: cannot load '" + name + "': " + reason);
  return nullptr;
}

struct ZipCloser {
  // Discarding closes the archive without writing anything back and also frees the source it took
  // over.
  void operator()(zip_t* z) const { zip_discard(z); }
};

}  // namespace

AssetBundle::Limits& AssetBundle::limits() {
  static Limits l;
  return l;
}

std::shared_ptr<AssetBundle> AssetBundle::LoadFromFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail(path, "cannot open the file");
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return Fail(path, "cannot read the file");
  return LoadFromMemory(bytes, path);
}

std::shared_ptr<AssetBundle> AssetBundle::LoadFromMemory(std::span<const std::uint8_t> bytes, std::string name) {
  // The label serves error lines only; a bundle loaded without a name keeps its empty name.
  const std::string label = name.empty() ? std::string("<memory>") : name;
  if (bytes.empty()) return Fail(label, "no data");
  zip_error_t zerr;
  zip_error_init(&zerr);
  // The 0 leaves the buffer with the caller: libzip reads it in place, so the bytes must outlive
  // the archive, which is closed before this function returns.
  zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &zerr);
  if (!src) {
    zip_error_fini(&zerr);
    return Fail(label, "out of memory");
  }
  std::unique_ptr<zip_t, ZipCloser> zip(zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &zerr));
  if (!zip) {
    std::string reason = std::string("not a bundle archive (") + zip_error_strerror(&zerr) + ")";
    // The archive takes over the source only when opening succeeds, so on this path it must be
    // freed here.
    zip_source_free(src);
    zip_error_fini(&zerr);
    return Fail(label, reason);
  }
  zip_error_fini(&zerr);

  const Limits lim = limits();
  zip_int64_t count = zip_get_num_entries(zip.get(), 0);
  if (count < 0) return Fail(label, "unreadable entry table");
  if (static_cast<std::uint64_t>(count) > lim.maxEntries) return Fail(label, "too many entries");

  // The constructor is private, which rules out std::make_shared.
  std::shared_ptr<AssetBundle> bundle(new AssetBundle());
  bundle->name_ = std::move(name);
  std::uint64_t total = 0;
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(zip.get(), static_cast<zip_uint64_t>(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME) ||
        !(st.valid & ZIP_STAT_SIZE)) {
      return Fail(label, "unreadable entry " + std::to_string(i));
    }
    std::string entryName(st.name);
    if (entryName.empty() || entryName.back() == '/') continue;  // folders hold no asset
    // Total never exceeds the limit, so the subtraction can't wrap, whereas adding the sizes first
    // could. With a limit of 100 and 90 used, an entry of 11 is refused and one of 10 fits.
    if (st.size > lim.maxInflatedBytes - total) return Fail(label, "inflated size above the limit");
    total += st.size;
    if (bundle->entries_.count(entryName)) return Fail(label, "entry listed twice: " + entryName);

    zip_file_t* f = zip_fopen_index(zip.get(), static_cast<zip_uint64_t>(i), 0);
    if (!f) return Fail(label, "cannot open entry " + entryName + " (" + zip_strerror(zip.get()) + ")");
    Entry entry;
    entry.bytes.resize(static_cast<std::size_t>(st.size));
    std::uint64_t got = 0;
    bool ok = true;
    // A read may deliver less than asked, so it repeats until the declared size is reached; zero
    // or a negative result before that means damage.
    while (got < st.size) {
      zip_int64_t n = zip_fread(f, entry.bytes.data() + got, st.size - got);
      if (n <= 0) {
        ok = false;
        break;
      }
      got += static_cast<std::uint64_t>(n);
    }
    if (ok) {
      // One more read must report the end; libzip checks the CRC here.
      std::uint8_t extra;
      ok = zip_fread(f, &extra, 1) == 0;
    }
    // The message is copied before zip_fclose, which frees the error it comes from.
    std::string ferr = zip_error_strerror(zip_file_get_error(f));
    zip_fclose(f);
    if (!ok) return Fail(label, "damaged entry " + entryName + " (" + ferr + ")");

    std::string reason;
    if (entryName == AssetBundleManifest::kAssetName) {
      std::string_view text(reinterpret_cast<const char*>(entry.bytes.data()), entry.bytes.size());
      entry.asset = AssetBundleManifest::Parse(text, &reason);
      if (!entry.asset) return Fail(label, "bad manifest: " + reason);
    } else if (EndsWith(entryName, ".prefab")) {
      std::string_view text(reinterpret_cast<const char*>(entry.bytes.data()), entry.bytes.size());
      entry.asset = Prefab::Parse(entryName, text, &reason);
      if (!entry.asset) return Fail(label, "bad prefab " + entryName + ": " + reason);
    }
    // Swapping with an empty vector gives the memory back, which clear() need not do.
    if (entry.asset) std::vector<std::uint8_t>().swap(entry.bytes);
    // The name is copied here before the next line moves it away.
    bundle->order_.push_back(entryName);
    bundle->entries_.emplace(std::move(entryName), std::move(entry));
  }
  return bundle;
}

std::vector<std::string> AssetBundle::GetAllAssetNames() const {
  return unloaded_ ? std::vector<std::string>{} : order_;
}

bool AssetBundle::Contains(std::string_view assetName) const { return entries_.find(assetName) != entries_.end(); }

std::shared_ptr<Asset> AssetBundle::LoadAsset(std::string_view assetName) {
  auto it = entries_.find(assetName);
  if (it == entries_.end()) return nullptr;
  Entry& e = it->second;
  // The bytes move into the new asset on first load, so repeated loads must return this stored
  // object.
  if (!e.asset) {
    if (IsImage(it->first)) {
      e.asset = std::make_shared<Sprite>(it->first, std::move(e.bytes));
    } else {
      e.asset = std::make_shared<TextAsset>(it->first, std::move(e.bytes));
    }
    std::vector<std::uint8_t>().swap(e.bytes);
  }
  e.loaded = true;
  return e.asset;
}

void AssetBundle::Unload(bool unloadAllLoadedObjects) {
  if (unloadAllLoadedObjects) {
    for (auto& [n, e] : entries_) {
      // Assets parsed at open but never handed out are skipped and simply released with the table.
      // A set loaded flag implies a non-null asset.
      if (e.loaded) e.asset->Destroy();
    }
  }
  entries_.clear();
  order_.clear();
  unloaded_ = true;
}

}  // namespace engine

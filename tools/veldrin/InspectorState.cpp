/*
 * Builds one JSON document from the state of the running client. Capture opens the root object and
 * hands the same writer to the section writers in turn, so each of them has to add complete key
 * and value pairs and close whatever it opens. A section whose source is absent still writes its
 * keys, with null, an empty string or an empty array, so the top-level keys are the same in every
 * capture. Two fixed-size rings persist between calls: RecordFrame fills the frame times, while
 * Capture itself adds a heap sample and so changes what the next capture shows.
 */
#include "tools/veldrin/InspectorState.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <lua.hpp>

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Player.h"
#include "engine/core/Screen.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/UISnapshot.h"
#include "framework/AssetBundles/AssetBundleManager.h"
#include "framework/Common/Logger.h"
#include "framework/Lua/XLuaManager.h"
#include "framework/Networks/HjNetworkBase.h"

namespace veldrin_tool {

namespace {

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

constexpr const char* kLayerPath = "UIRoot/LuanchLayer";
constexpr const char* kStatusPath = "ContentRoot/LoadingDesc";
constexpr const char* kSliderPath = "ContentRoot/SliderBar";

// The length is passed explicitly because a string_view need not end in a null character.
void Text(Writer& w, std::string_view s) { w.String(s.data(), static_cast<rapidjson::SizeType>(s.size())); }

// "key": [one object per element, written by `each`].
template <class Range, class Each>
void Objects(Writer& w, const char* key, const Range& range, Each each) {
  // The braces around each element are written here, so `each` adds members only. An empty range
  // still yields the key with an empty array.
  w.Key(key);
  w.StartArray();
  for (const auto& element : range) {
    w.StartObject();
    each(element);
    w.EndObject();
  }
  w.EndArray();
}

void Queued(Writer& w, const char* key, std::size_t packets, std::size_t bytes) {
  w.Key(key);
  w.StartObject();
  w.Key("packets");
  w.Uint64(packets);
  w.Key("bytes");
  w.Uint64(bytes);
  w.EndObject();
}

const char* StateName(Networks::SOCKSTAT s) {
  switch (s) {
    case Networks::SOCKSTAT::CONNECTING:
      return "CONNECTING";
    case Networks::SOCKSTAT::CONNECTED:
      return "CONNECTED";
    // Every state besides the two above is reported as closed.
    default:
      return "CLOSED";
  }
}

// The launch screen in front: its status text and, while shown, its bar's fraction.
void WriteLaunch(Writer& w, const std::function<std::optional<DownloadFigures>()>& figures) {
  std::string status;
  std::optional<float> bar;
  if (engine::GameObject* layer = engine::GameObject::Find(kLayerPath)) {
    const auto& children = layer->children();
    // Goes from the last child to the first and stops at the first active screen that has a status
    // node. If that node has no Text component, the status stays empty and no earlier child is
    // tried.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
      engine::GameObject* screen = *it;
      if (screen->IsDestroying() || !screen->activeInHierarchy()) continue;
      engine::GameObject* text = screen->FindChild(kStatusPath);
      if (text == nullptr) continue;
      if (auto* t = text->GetComponent<engine::Text>()) status = t->text;
      engine::GameObject* slider = screen->FindChild(kSliderPath);
      auto* s = slider ? slider->GetComponent<engine::Slider>() : nullptr;
      // A hidden or absent bar leaves the fraction unset, which makes the whole download value
      // null further down.
      if (s != nullptr && slider->activeInHierarchy()) bar = s->normalizedValue();
      break;
    }
  }
  w.Key("status");
  Text(w, status);
  w.Key("download");
  if (!bar) {
    w.Null();
    return;
  }
  w.StartObject();
  w.Key("fraction");
  w.Double(*bar);
  // An empty std::function throws when called, hence the test. Without figures the fraction is
  // still written, with zeros for the counts and sizes.
  const std::optional<DownloadFigures> f = figures ? figures() : std::nullopt;
  w.Key("filesDone");
  w.Int(f ? f->filesDone : 0);
  w.Key("filesTotal");
  w.Int(f ? f->filesTotal : 0);
  w.Key("kbDone");
  w.Double(f ? f->kbDone : 0);
  w.Key("kbTotal");
  w.Double(f ? f->kbTotal : 0);
  w.EndObject();
}

void WriteResources(Writer& w) {
  using AssetBundles::AssetBundleManager;
  const AssetBundleManager* m = AssetBundleManager::Existing();
  // The callbacks here use `m` unchecked: without a manager the range is empty, so they never run.
  Objects(w, "bundles", m ? m->CachedBundleNames() : std::vector<std::string>(), [&](const std::string& name) {
    w.Key("name");
    Text(w, name);
    w.Key("references");
    w.Int(m->GetReferenceCount(name));
    w.Key("resident");
    w.Bool(m->IsAssetBundleResident(name));
    w.Key("failed");
    w.Bool(m->GetAssetBundleCache(name) == nullptr);
    w.Key("dependencies");
    w.StartArray();
    // Without a loaded manifest the dependency array stays empty. Empty names and the bundle's own
    // name are left out of it.
    if (m->curManifest().assetbundleManifest()) {
      for (const std::string& dep : m->curManifest().GetAllDependencies(name))
        if (!dep.empty() && dep != name) Text(w, dep);
    }
    w.EndArray();
    w.Key("loadedBy");
    Text(w, m->LoadedBy(name));
  });

  // The running requests first, then the queued ones.
  std::vector<std::pair<const AssetBundles::ResourceWebRequester*, const char*>> requests;
  if (m != nullptr) {
    for (const auto* r : m->runningRequests()) requests.emplace_back(r, "running");
    for (const auto* r : m->queuedRequests()) requests.emplace_back(r, "queued");
  }
  Objects(w, "requests", requests, [&](const auto& entry) {
    const auto* r = entry.first;
    w.Key("key");
    Text(w, r->assetbundleName());
    w.Key("url");
    Text(w, r->url());
    w.Key("state");
    w.String(entry.second);
    w.Key("progress");
    w.Double(r->Progress());
    w.Key("bytes");
    w.Uint64(r->downloadedBytes());
  });

  // Stands in for the manager's list when there is no manager, so the key is still written.
  static const std::vector<AssetBundles::AssetBundleAsyncLoader*> kNoBundleLoaders;
  Objects(w, "bundleLoaders", m ? m->bundleLoaders() : kNoBundleLoaders, [&](const auto* l) {
    w.Key("bundle");
    Text(w, l->assetbundleName);
    w.Key("waiting");
    w.StartArray();
    for (const std::string& name : l->waitingList()) Text(w, name);
    w.EndArray();
    w.Key("progress");
    w.Double(l->Progress());
  });

  static const std::vector<AssetBundles::AssetAsyncLoader*> kNoAssetLoaders;
  Objects(w, "assetLoaders", m ? m->assetLoaders() : kNoAssetLoaders, [&](const auto* l) {
    w.Key("asset");
    Text(w, l->AssetName());
    w.Key("progress");
    w.Double(l->Progress());
  });
}

void WriteSockets(Writer& w) {
  // The result of LiveFigures stays valid for the whole loop even if it is a temporary, because it
  // lives until the Objects call ends.
  Objects(w, "sockets", Networks::HjNetworkBase::LiveFigures(), [&](const Networks::HjNetworkBase::Figures& f) {
    w.Key("id");
    w.Uint64(f.id);
    w.Key("host");
    Text(w, f.host);
    w.Key("port");
    w.Int(f.port);
    w.Key("state");
    w.String(StateName(f.state));
    Queued(w, "receive", f.receivePackets, f.receiveBytes);
    Queued(w, "send", f.sendPackets, f.sendBytes);
  });
}

// A report line is its context, then the message on the second line, then the stack.
std::string_view MessageOf(std::string_view line) {
  // For "ctx\n boom\nat f", begin is 3 and end is 9, so five characters from index 4 give " boom",
  // trimmed to "boom". A line without a newline comes back whole and untrimmed, and a blank second
  // line gives an empty view. The result points into `line`, which must outlive it.
  const std::size_t begin = line.find('\n');
  if (begin == std::string_view::npos) return line;
  const std::size_t end = line.find('\n', begin + 1);
  std::string_view message = line.substr(begin + 1, end == std::string_view::npos ? end : end - begin - 1);
  const std::size_t first = message.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  message = message.substr(first, message.find_last_not_of(" \t\r") - first + 1);
  return message;
}

void WriteErrors(Writer& w) {
  w.Key("errors");
  w.StartObject();
  w.Key("logged");
  w.Uint64(Logger::loggedErrorCount());
  w.Key("pending");
  w.Uint64(Logger::pendingErrorCount());
  w.Key("dropped");
  w.Uint64(Logger::droppedErrorCount());
  w.Key("posting");
  w.Bool(!Logger::canTakeError());
  Objects(w, "recent", Logger::RecentErrors(), [&](const std::string& line) {
    w.Key("message");
    Text(w, MessageOf(line));
    w.Key("report");
    Text(w, line);
  });
  w.EndObject();
}

}  // namespace

// frameNext_ is the slot written next and, once the ring is full, also the oldest entry.
// frameCount_ is not capped: it is the total since the start, from which Capture tells whether the
// ring has wrapped.
void InspectorState::RecordFrame(double seconds) {
  frames_[frameNext_] = seconds;
  frameNext_ = (frameNext_ + 1) % kFrameHistory;
  ++frameCount_;
}

std::string InspectorState::Capture(double nowSeconds, bool withScreen) {
  rapidjson::StringBuffer buffer;
  Writer w(buffer);
  // The limit cuts digits off instead of rounding, and it applies to every double in the document,
  // including progress and sizes.
  w.SetMaxDecimalPlaces(7);  // frame times to a tenth of a microsecond
  w.StartObject();
  w.Key("time");
  w.Double(nowSeconds);
  w.Key("frame");
  w.Int64(engine::Player::Current().clock().frameCount);

  const int width = engine::Screen::width(), height = engine::Screen::height();
  w.Key("screen");
  w.StartObject();
  w.Key("width");
  w.Int(width);
  w.Key("height");
  w.Int(height);
  w.Key("svg");
  if (withScreen) {
    Text(w, engine::SnapshotSvg(width, height));
  } else {
    w.Null();
  }
  w.EndObject();

  WriteLaunch(w, figures_);
  WriteResources(w);

  // The heap is sampled once per capture; the plot shows those samples.
  const XLuaManager* lua = XLuaManager::Existing();
  // Null when either the manager or its environment is missing; then no heap sample is taken and
  // the ring stays as it was.
  lua_State* L = lua && lua->GetLuaEnv() ? lua->GetLuaEnv()->State() : nullptr;
  w.Key("lua");
  if (L == nullptr) {
    w.Null();
  } else {
    // Lua reports whole kilobytes and the remaining bytes separately: 2 and 512 make 2560 bytes.
    const std::uint64_t bytes = static_cast<std::uint64_t>(lua_gc(L, LUA_GCCOUNT, 0)) * 1024u +
                                static_cast<std::uint64_t>(lua_gc(L, LUA_GCCOUNTB, 0));
    heap_[heapNext_] = bytes;
    heapNext_ = (heapNext_ + 1) % kHeapHistory;
    heapCount_ = std::min(heapCount_ + 1, kHeapHistory);
    w.StartObject();
    w.Key("heapBytes");
    w.Uint64(bytes);
    w.Key("history");
    w.StartArray();
    // The sample just stored comes out last. Until the ring is full the oldest sample is in slot
    // 0; afterwards it is in the slot due to be overwritten.
    const std::size_t start = heapCount_ < kHeapHistory ? 0 : heapNext_;
    for (std::size_t i = 0; i < heapCount_; ++i) w.Uint64(heap_[(start + i) % kHeapHistory]);
    w.EndArray();
    w.EndObject();
  }

  w.Key("frames");
  w.StartObject();
  w.Key("count");
  w.Uint64(frameCount_);
  w.Key("seconds");
  w.StartArray();
  const std::size_t kept = static_cast<std::size_t>(std::min<std::uint64_t>(frameCount_, kFrameHistory));
  // After 301 frames slot 0 holds the newest time and frameNext_ is 1, so reading runs from 1 to
  // 299 and then 0, oldest first.
  const std::size_t start = frameCount_ < kFrameHistory ? 0 : frameNext_;
  for (std::size_t i = 0; i < kept; ++i) w.Double(frames_[(start + i) % kFrameHistory]);
  w.EndArray();
  w.EndObject();

  WriteSockets(w);
  WriteErrors(w);
  w.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace veldrin_tool

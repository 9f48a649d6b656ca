#include "tools/veldrin/InspectorState.h"

#include <lua.hpp>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <string_view>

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

void Text(Writer& w, std::string_view s) { w.String(s.data(), static_cast<rapidjson::SizeType>(s.size())); }

void Key(Writer& w, const char* k) { w.Key(k); }

const char* StateName(Networks::SOCKSTAT s) {
  switch (s) {
    case Networks::SOCKSTAT::CONNECTING:
      return "CONNECTING";
    case Networks::SOCKSTAT::CONNECTED:
      return "CONNECTED";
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
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
      engine::GameObject* screen = *it;
      if (screen->IsDestroying() || !screen->activeInHierarchy()) continue;
      engine::GameObject* text = screen->FindChild(kStatusPath);
      if (text == nullptr) continue;
      if (auto* t = text->GetComponent<engine::Text>()) status = t->text;
      engine::GameObject* slider = screen->FindChild(kSliderPath);
      auto* s = slider ? slider->GetComponent<engine::Slider>() : nullptr;
      if (s != nullptr && slider->activeInHierarchy()) bar = s->normalizedValue();
      break;
    }
  }
  Key(w, "status");
  Text(w, status);
  Key(w, "download");
  if (!bar) {
    w.Null();
    return;
  }
  w.StartObject();
  Key(w, "fraction");
  w.Double(*bar);
  const std::optional<DownloadFigures> f = figures ? figures() : std::nullopt;
  Key(w, "filesDone");
  w.Int(f ? f->filesDone : 0);
  Key(w, "filesTotal");
  w.Int(f ? f->filesTotal : 0);
  Key(w, "kbDone");
  w.Double(f ? f->kbDone : 0);
  Key(w, "kbTotal");
  w.Double(f ? f->kbTotal : 0);
  w.EndObject();
}

void WriteResources(Writer& w) {
  const AssetBundles::AssetBundleManager* m = AssetBundles::AssetBundleManager::Existing();
  Key(w, "bundles");
  w.StartArray();
  if (m != nullptr) {
    for (const std::string& name : m->CachedBundleNames()) {
      w.StartObject();
      Key(w, "name");
      Text(w, name);
      Key(w, "references");
      w.Int(m->GetReferenceCount(name));
      Key(w, "resident");
      w.Bool(m->IsAssetBundleResident(name));
      Key(w, "failed");
      w.Bool(m->GetAssetBundleCache(name) == nullptr);
      Key(w, "dependencies");
      w.StartArray();
      if (m->curManifest().assetbundleManifest()) {
        for (const std::string& dep : m->curManifest().GetAllDependencies(name))
          if (!dep.empty() && dep != name) Text(w, dep);
      }
      w.EndArray();
      Key(w, "loadedBy");
      Text(w, m->LoadedBy(name));
      w.EndObject();
    }
  }
  w.EndArray();

  Key(w, "requests");
  w.StartArray();
  if (m != nullptr) {
    auto request = [&](const AssetBundles::ResourceWebRequester* r, const char* state) {
      w.StartObject();
      Key(w, "key");
      Text(w, r->assetbundleName());
      Key(w, "url");
      Text(w, r->url());
      Key(w, "state");
      w.String(state);
      Key(w, "progress");
      w.Double(r->Progress());
      Key(w, "bytes");
      w.Uint64(r->downloadedBytes());
      w.EndObject();
    };
    for (const auto* r : m->runningRequests()) request(r, "running");
    for (const auto* r : m->queuedRequests()) request(r, "queued");
  }
  w.EndArray();

  Key(w, "bundleLoaders");
  w.StartArray();
  if (m != nullptr) {
    for (const auto* l : m->bundleLoaders()) {
      w.StartObject();
      Key(w, "bundle");
      Text(w, l->assetbundleName);
      Key(w, "waiting");
      w.StartArray();
      for (const std::string& name : l->waitingList()) Text(w, name);
      w.EndArray();
      Key(w, "progress");
      w.Double(l->Progress());
      w.EndObject();
    }
  }
  w.EndArray();

  Key(w, "assetLoaders");
  w.StartArray();
  if (m != nullptr) {
    for (const auto* l : m->assetLoaders()) {
      w.StartObject();
      Key(w, "asset");
      Text(w, l->AssetName());
      Key(w, "progress");
      w.Double(l->Progress());
      w.EndObject();
    }
  }
  w.EndArray();
}

void WriteSockets(Writer& w) {
  Key(w, "sockets");
  w.StartArray();
  for (const auto& f : Networks::HjNetworkBase::LiveFigures()) {
    w.StartObject();
    Key(w, "id");
    w.Uint64(f.id);
    Key(w, "host");
    Text(w, f.host);
    Key(w, "port");
    w.Int(f.port);
    Key(w, "state");
    w.String(StateName(f.state));
    Key(w, "receive");
    w.StartObject();
    Key(w, "packets");
    w.Uint64(f.receivePackets);
    Key(w, "bytes");
    w.Uint64(f.receiveBytes);
    w.EndObject();
    Key(w, "send");
    w.StartObject();
    Key(w, "packets");
    w.Uint64(f.sendPackets);
    Key(w, "bytes");
    w.Uint64(f.sendBytes);
    w.EndObject();
    w.EndObject();
  }
  w.EndArray();
}

// A report line is its context, then the message on the second line, then the stack.
std::string_view MessageOf(std::string_view line) {
  const std::size_t begin = line.find('\n');
  if (begin == std::string_view::npos) return line;
  const std::size_t end = line.find('\n', begin + 1);
  std::string_view message = line.substr(begin + 1, end == std::string_view::npos ? end : end - begin - 1);
  while (!message.empty() && (message.back() == '\r' || message.back() == ' ')) message.remove_suffix(1);
  return message;
}

void WriteErrors(Writer& w) {
  Key(w, "errors");
  w.StartObject();
  Key(w, "logged");
  w.Uint64(Logger::loggedErrorCount());
  Key(w, "pending");
  w.Uint64(Logger::pendingErrorCount());
  Key(w, "dropped");
  w.Uint64(Logger::droppedErrorCount());
  Key(w, "posting");
  w.Bool(!Logger::canTakeError());
  Key(w, "recent");
  w.StartArray();
  for (const std::string& line : Logger::RecentErrors()) {
    w.StartObject();
    Key(w, "message");
    Text(w, MessageOf(line));
    Key(w, "report");
    Text(w, line);
    w.EndObject();
  }
  w.EndArray();
  w.EndObject();
}

}  // namespace

void InspectorState::RecordFrame(double seconds) {
  frames_[frameNext_] = seconds;
  frameNext_ = (frameNext_ + 1) % kFrameHistory;
  ++frameCount_;
}

std::string InspectorState::Capture(double nowSeconds, bool withScreen) {
  rapidjson::StringBuffer buffer;
  Writer w(buffer);
  w.SetMaxDecimalPlaces(7);  // frame times to a tenth of a microsecond
  w.StartObject();
  Key(w, "time");
  w.Double(nowSeconds);
  Key(w, "frame");
  w.Int64(engine::Player::Current().clock().frameCount);

  const int width = engine::Screen::width(), height = engine::Screen::height();
  Key(w, "screen");
  w.StartObject();
  Key(w, "width");
  w.Int(width);
  Key(w, "height");
  w.Int(height);
  Key(w, "svg");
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
  lua_State* L = lua && lua->GetLuaEnv() ? lua->GetLuaEnv()->State() : nullptr;
  Key(w, "lua");
  if (L == nullptr) {
    w.Null();
  } else {
    const std::uint64_t bytes = static_cast<std::uint64_t>(lua_gc(L, LUA_GCCOUNT, 0)) * 1024u +
                                static_cast<std::uint64_t>(lua_gc(L, LUA_GCCOUNTB, 0));
    heap_[heapNext_] = bytes;
    heapNext_ = (heapNext_ + 1) % kHeapHistory;
    heapCount_ = std::min(heapCount_ + 1, kHeapHistory);
    w.StartObject();
    Key(w, "heapBytes");
    w.Uint64(bytes);
    Key(w, "history");
    w.StartArray();
    const std::size_t start = heapCount_ < kHeapHistory ? 0 : heapNext_;
    for (std::size_t i = 0; i < heapCount_; ++i) w.Uint64(heap_[(start + i) % kHeapHistory]);
    w.EndArray();
    w.EndObject();
  }

  Key(w, "frames");
  w.StartObject();
  Key(w, "count");
  w.Uint64(frameCount_);
  Key(w, "seconds");
  w.StartArray();
  const std::size_t kept = static_cast<std::size_t>(std::min<std::uint64_t>(frameCount_, kFrameHistory));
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

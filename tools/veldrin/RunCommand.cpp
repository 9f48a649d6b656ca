#include "tools/veldrin/RunCommand.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <typeinfo>

#include "engine/assets/Prefab.h"
#include "engine/core/Application.h"
#include "engine/core/Console.h"
#include "engine/core/GameObject.h"
#include "engine/core/Player.h"
#include "engine/core/Screen.h"
#include "framework/AssetBundles/AssetBundleManager.h"
#include "framework/Common/Logger.h"
#include "framework/Common/LoggerHelper.h"
#include "framework/Launch/AudioManager.h"
#include "framework/Lua/XLuaManager.h"
#include "luabind/Luabind.h"
#include "tools/veldrin/FrameworkSetup.h"

namespace veldrin_tool {

namespace {
struct RunOptions {
  long long frames = 60;
  double rate = 0;
  std::string streamingAssets;  // empty: an empty player
  std::string persistent;       // empty: the default persistent folder
};

constexpr const char* kLaunchPrefab = "UI/Prefabs/View/UILaunch.prefab";

void PrintFigures(const engine::Player& player) {
  const auto& st = player.lastRunStats();
  std::printf("frames: %lld\nmean frame time: %.3f us\nwall time: %.3f s\n", static_cast<long long>(st.frames),
              st.meanFrameSeconds() * 1e6, st.wallSeconds);
}

int RunFrames(const RunOptions& o) {
  engine::Player player;
  player.Run(o.rate, o.frames);
  PrintFigures(player);
  return 0;
}

// A version file's text for the status line: up to its first line end.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find_first_of("\r\n")); }

int Fail(const char* what) {
  std::fprintf(stderr, "veldrin run: %s\n", what);
  return 1;
}

// The launch screen placed under the layer, or null when the content has none.
engine::GameObject* PlaceLaunchScreen(engine::Player& player, engine::GameObject* layer) {
  AssetBundles::BaseAssetAsyncLoader* loader =
      AssetBundles::AssetBundleManager::Instance()->LoadAssetAsync(kLaunchPrefab, &typeid(engine::Prefab));
  if (loader == nullptr) return nullptr;
  if (!StepUntil(player, [&] { return loader->isDone(); })) return nullptr;
  auto prefab = std::dynamic_pointer_cast<engine::Prefab>(loader->asset);
  loader->Dispose();
  return prefab ? engine::Object::Instantiate(*prefab, layer) : nullptr;
}

std::string Trim(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Texts of the error lines the console printed; its listener may run on any thread.
class ConsoleErrors {
 public:
  void Add(std::string_view text) {
    std::lock_guard lock(mutex_);
    texts_.insert(Trim(std::string(text)));
  }
  bool Contains(const std::string& text) {
    std::lock_guard lock(mutex_);
    return texts_.count(text) != 0;
  }

 private:
  std::mutex mutex_;
  std::set<std::string> texts_;
};

int RunGame(const RunOptions& o) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // status lines interleave with stderr as they happen
  auto consoleErrors = std::make_shared<ConsoleErrors>();
  const int listener = engine::Console::AddLogListener(
      [consoleErrors](std::string_view text, std::string_view, engine::LogType type) {
        if (type != engine::LogType::Log && type != engine::LogType::Warning) consoleErrors->Add(text);
      });
  struct Detach {
    int id;
    ~Detach() { engine::Console::RemoveLogListener(id); }
  } detach{listener};
  engine::Player player;
  luabind::SetErrorSink([](const std::string& text) { std::fprintf(stderr, "veldrin run: %s\n", text.c_str()); });
  if (!o.persistent.empty()) engine::Application::set_persistentDataPath(o.persistent);
  // The first scene holds the UI root with the layer the launch screens go under.
  engine::GameObject* layer = engine::GameObject::Create("LuanchLayer");
  layer->SetParent(engine::GameObject::Create("UIRoot"));

  engine::Screen::set_sleepTimeout(engine::SleepTimeout::NeverSleep);
  Audio::AudioManager::Instance()->Startup();
  LoggerHelper::Instance()->Startup();
  std::printf("start: screen never sleeps, AudioManager and LoggerHelper started\n");

  engine::Application::set_streamingAssetsPath(o.streamingAssets);
  std::printf("app version: %s\n", FirstLine(ReadPackagedText(player, "app_version.bytes")).c_str());
  std::printf("res version: %s\n", FirstLine(ReadPackagedText(player, "res_version.bytes")).c_str());

  if (!InitializeResources(player, o.streamingAssets)) return Fail("the resource manager did not initialize");
  auto* resources = AssetBundles::AssetBundleManager::Instance();
  std::printf("resources: %zu bundles in the manifest\n", resources->curManifest().GetAllAssetBundleNames().size());

  XLuaManager* lua = XLuaManager::Instance();
  lua->Startup();
  if (lua->GetLuaEnv() == nullptr) return Fail("no Lua environment");
  if (!LoadScriptBundle(player)) return Fail(("no script bundle " + lua->AssetbundleName() + " under " + o.streamingAssets).c_str());
  lua->OnInit();
  lua->StartHotfix(false);
  std::printf("scripts: %s loaded resident, %s run, %s started\n", lua->AssetbundleName().c_str(),
              XLuaManager::commonMainScriptName, XLuaManager::hotfixMainScriptName);

  if (engine::GameObject* screen = PlaceLaunchScreen(player, layer))
    std::printf("launch screen: %s\n", screen->path().c_str());
  else
    std::printf("launch screen: none (%s not in the content)\n", kLaunchPrefab);

  lua->StartGame();
  std::printf("game: %s started\n", XLuaManager::gameMainScriptName);
  std::fflush(stdout);

  player.Run(o.rate, o.frames);
  PrintFigures(player);
  std::fflush(stdout);
  const auto reports = Logger::PendingErrors();
  std::printf("error reports queued: %zu\n", reports.size());
  // A report line is the context, then the message on its own line, then the stack. Messages the
  // console printed already (engine errors) are not repeated; the others (script errors) would be
  // seen nowhere else.
  for (const std::string& line : reports) {
    const std::size_t begin = line.find('\n');
    if (begin == std::string::npos) continue;
    const std::string message = Trim(line.substr(begin + 1, line.find('\n', begin + 1) - begin - 1));
    if (!consoleErrors->Contains(message)) std::fprintf(stderr, "veldrin run: reported: %s\n", message.c_str());
  }
  return 0;
}
}  // namespace

int RunDefault() { return RunFrames(RunOptions{}); }

CLI::App* AddRunCommand(CLI::App& app) {
  auto opts = std::make_shared<RunOptions>();
  CLI::App* run = app.add_subcommand("run", "Run the client on a packaged folder (or step an empty player) and print the frame figures");
  // The last of repeated options wins, so a wrapper's defaults can be overridden by arguments after them.
  run->add_option("--frames", opts->frames, "Number of frames to step")
      ->check(CLI::NonNegativeNumber)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  run->add_option("--rate", opts->rate, "Target frames per second (0: uncapped)")
      ->check(CLI::NonNegativeNumber)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  run->add_option("--streaming-assets", opts->streamingAssets,
                  "Packaged folder (holding AssetBundles/) to bring the framework up on")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  run->add_option("--persistent", opts->persistent, "Folder for downloaded content and saves")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  run->callback([opts] {
    throw CLI::RuntimeError(opts->streamingAssets.empty() ? RunFrames(*opts) : RunGame(*opts));
  });
  return run;
}

}  // namespace veldrin_tool

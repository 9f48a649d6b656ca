#include "tools/veldrin/RunCommand.h"
#include "tools/veldrin/PlatformOptions.h"

#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>

#include "engine/core/Application.h"
#include "engine/core/Console.h"
#include "engine/core/GameObject.h"
#include "engine/core/Player.h"
#include "engine/core/Screen.h"
#include "engine/core/TerminalText.h"
#include "engine/ui/UISnapshot.h"
#include "framework/Common/GameManager.h"
#include "framework/Common/Logger.h"
#include "framework/Common/URLSetting.h"
#include "framework/GameChannel/BaseChannel.h"
#include "framework/GameChannel/ChannelManager.h"
#include "framework/Launch/GameLaunch.h"
#include "framework/Lua/XLuaManager.h"
#include "framework/Update/AssetbundleUpdater.h"
#include "framework/Update/PersistentFolderLock.h"
#include "framework/Update/UpdateStaging.h"
#include "luabind/Luabind.h"
#include "tools/veldrin/Inspector.h"
#include "tools/veldrin/RunOptions.h"
#include "tools/veldrin/TerminalView.h"

namespace veldrin_tool {

namespace {
constexpr std::int64_t kEmptyPlayerFrames = 60;

void PrintFigures(const engine::Player& player) {
  const auto& st = player.lastRunStats();
  std::printf(
      "frames: %lld\nmean frame time: %.3f us\np99 frame time: %.3f us\nworst frame time: %.3f us\n"
      "wall time: %.3f s\n",
      static_cast<long long>(st.frames), st.meanFrameSeconds() * 1e6, st.percentileSeconds(0.99) * 1e6,
      st.worstSeconds * 1e6, st.wallSeconds);
}

int RunFrames(const RunOptions& o) {
  engine::Player player;
  player.Run(o.rate, o.frames < 0 ? kEmptyPlayerFrames : o.frames);
  PrintFigures(player);
  return 0;
}

// Ctrl-C (and SIGTERM) ask for an orderly quit at the end of the current frame; a second one ends
// the process the default way, so a run that no longer steps frames can still be stopped.
std::atomic<bool> g_interrupted{false};

void OnInterrupt(int signal) {
  g_interrupted = true;
  std::signal(signal, SIG_DFL);
}

// Keys reach the view one at a time and unechoed while a terminal is the input; restored on exit.
class RawInput {
 public:
  explicit RawInput(int fd) : fd_(fd) {
    if (::isatty(fd_) != 1 || ::tcgetattr(fd_, &saved_) != 0) return;
    termios raw = saved_;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);  // ISIG stays: Ctrl-C still interrupts
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    active_ = ::tcsetattr(fd_, TCSANOW, &raw) == 0;
  }
  ~RawInput() {
    if (active_) ::tcsetattr(fd_, TCSANOW, &saved_);
  }
  RawInput(const RawInput&) = delete;
  RawInput& operator=(const RawInput&) = delete;

 private:
  int fd_;
  termios saved_{};
  bool active_ = false;
};

// Posts the error reports still queued at the end of a run, waiting up to the post's own time limit.
void PostPendingReports() {
  if (URLSetting::REPORT_ERROR_URL.empty() || Logger::pendingErrorCount() == 0) return;
  // A batch goes out on every fifth tick of the report timer.
  for (int tick = 0; tick < 5 && Logger::canTakeError() && Logger::pendingErrorCount() > 0; ++tick)
    Logger::CheckReportError();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(Logger::REPORT_POST_TIMEOUT);
  while (!Logger::canTakeError() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    Logger::PollReportPost();
  }
}

double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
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

// The download figures of the updater while it downloads.
std::optional<DownloadFigures> Figures(const GameLaunch& launch) {
  const AssetbundleUpdater* updater = launch.updater();
  if (updater == nullptr || updater->totalDownloadCount <= 0 || !updater->slider.get()) return std::nullopt;
  DownloadFigures f;
  f.filesDone = updater->finishedDownloadCount;
  f.filesTotal = updater->totalDownloadCount;
  f.kbTotal = updater->downloadSize;
  f.kbDone = f.kbTotal * updater->slider.get()->normalizedValue();
  return f;
}

// Steps the player with the terminal view presenting every frame until the game quits, the view has
// nothing more to wait for, the launch cannot go on, Ctrl-C, or the frame bound; answers how the run
// ended.
RunStatus Play(engine::Player& player, const RunOptions& o, const engine::Handle<GameLaunch>& launch) {
  ViewOptions view;
  view.inPlace = ::isatty(STDOUT_FILENO) == 1;
  view.interactive = !o.nonInteractive;
  view.maxRetries = o.maxRetries;
  view.inputFd = o.nonInteractive ? -1 : STDIN_FILENO;
  RawInput raw(view.inputFd);
  TerminalView screen(stdout, view);
  screen.set_figures([&]() -> std::optional<DownloadFigures> {
    const GameLaunch* l = launch.get();
    return l ? Figures(*l) : std::nullopt;
  });
  bool launchFailed = false;
  bool gameStarted = false;
  bool folderBusy = false;
  const int present = player.AddPresentListener([&] {
    screen.Present(WallSeconds());
    const GameLaunch* l = launch.get();
    if (l != nullptr && l->finished() && !gameStarted && XLuaManager::Instance()->HasGameStart()) {
      gameStarted = true;
      const GameChannel::ChannelManager* channel = GameChannel::ChannelManager::Instance();
      std::printf("game: %s started (application %s, resources %s)\n", XLuaManager::gameMainScriptName,
                  engine::TerminalText(channel->appVersion.value_or("")).c_str(),
                  engine::TerminalText(channel->resVersion.value_or("")).c_str());
    }
    if (l != nullptr && l->finished() && !l->failure().empty() && l->updater() == nullptr && !launchFailed) {
      launchFailed = true;
      screen.Finish();
      std::fprintf(stderr, "veldrin run: the launch cannot go on: %s\n", engine::TerminalText(l->failure()).c_str());
    }
    if (const AssetbundleUpdater* u = l ? l->updater() : nullptr;
        u != nullptr && !u->failure.empty() && !launchFailed) {
      launchFailed = true;
      screen.Finish();
      std::fprintf(stderr, "veldrin run: %s\n", u->failure.c_str());
    }
    if (l != nullptr && l->waitingForFolder() && o.nonInteractive && !folderBusy) {
      // Nobody is there to wait for the other copy.
      folderBusy = true;
      std::fprintf(stderr, "veldrin run: %s (%s)\n", PersistentFolderLock::BusyMessage,
                   engine::Application::persistentDataPath().c_str());
    }
    if (g_interrupted || screen.outcome().ended() || launchFailed || folderBusy) engine::Application::Quit();
    // An uncapped run has nothing to step for while a retry press waits: it does not spin a core.
    if (o.rate == 0 && screen.retryWaiting()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  });
  g_interrupted = false;
  std::signal(SIGINT, OnInterrupt);
  std::signal(SIGTERM, OnInterrupt);
  player.Run(o.rate, o.frames);
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  player.RemovePresentListener(present);
  screen.Finish();

  const TerminalView::Outcome& seen = screen.outcome();
  if (g_interrupted) return RunStatus::Interrupted;
  if (folderBusy) return RunStatus::FolderBusy;
  if (launchFailed) return RunStatus::LaunchFailed;
  if (seen.retriesExhausted) return RunStatus::RetriesExhausted;
  if (seen.appUpdateAcknowledged) return RunStatus::AppUpdateRequired;
  if (seen.inputClosed) return RunStatus::LaunchFailed;
  if (!engine::Application::isQuitRequested()) return RunStatus::FrameLimit;
  if (!gameStarted && seen.lastButton == TerminalView::kQuitButton) return RunStatus::ServiceClosed;
  return gameStarted ? RunStatus::Quit : RunStatus::LaunchFailed;
}

void PrintSnapshot(const std::string& path) {
  std::string error;
  if (engine::Snapshot(path, engine::Screen::width(), engine::Screen::height(), &error))
    std::printf("snapshot: %s\n", path.c_str());
  else
    std::fprintf(stderr, "veldrin run: no snapshot: %s\n", engine::TerminalText(error).c_str());
}

int RunGame(const RunOptions& o) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // status lines interleave with stderr as they happen
  auto consoleErrors = std::make_shared<ConsoleErrors>();
  const int listener =
      engine::Console::AddLogListener([consoleErrors](std::string_view text, std::string_view, engine::LogType type) {
        if (type != engine::LogType::Log && type != engine::LogType::Warning) consoleErrors->Add(text);
      });
  struct Detach {
    int id;
    ~Detach() { engine::Console::RemoveLogListener(id); }
  } detach{listener};
  engine::Player player;
  // Script and server text reaches the terminal only through TerminalText (the console applies it too).
  luabind::SetErrorSink(
      [](const std::string& text) { std::fprintf(stderr, "veldrin run: %s\n", engine::TerminalText(text).c_str()); });
  luabind::SetPrintSink([](std::string_view line) { std::fputs(engine::TerminalText(line).c_str(), stdout); });
  // Both folders become file:// addresses of the resource manager, which need absolute paths.
  engine::Application::set_streamingAssetsPath(std::filesystem::absolute(o.streamingAssets).string());
  if (!o.persistent.empty())
    engine::Application::set_persistentDataPath(std::filesystem::absolute(o.persistent).string());
  if (o.noHotUpdate) GameManager::Instance()->NeedHotUpdate = false;
  if (!o.centerUrl.empty()) {
    GameChannel::NativeLocalChannel::set_endpoint(o.centerUrl);
    GameChannel::NativeTapTapChannel::set_endpoint(o.centerUrl);
  }
  // The first scene: the UI root with the layer the launch screens go under, and the launch behaviour.
  engine::GameObject::Create("LuanchLayer")->SetParent(engine::GameObject::Create("UIRoot"));
  const engine::Handle<GameLaunch> launch(engine::GameObject::Create("GameLaunch")->AddComponent<GameLaunch>());
  std::printf("launch: %s (persistent %s)\n", engine::Application::streamingAssetsPath().c_str(),
              engine::Application::persistentDataPath().c_str());
  bool inspectorFailed = false;
  const std::unique_ptr<Inspector> inspector = StartInspector(player, o.inspect, "veldrin run", inspectorFailed);
  if (inspectorFailed) return static_cast<int>(RunStatus::LaunchFailed);
  if (inspector)
    inspector->state().set_figures([launch]() -> std::optional<DownloadFigures> {
      const GameLaunch* l = launch.get();
      return l ? Figures(*l) : std::nullopt;
    });

  const RunStatus status = Play(player, o, launch);
  if (!o.snapshot.empty()) PrintSnapshot(o.snapshot);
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
    if (!consoleErrors->Contains(message))
      std::fprintf(stderr, "veldrin run: reported: %s\n", engine::TerminalText(message).c_str());
  }
  PostPendingReports();
  if (status == RunStatus::Interrupted) {
    std::fprintf(stderr, "veldrin run: interrupted\n");
    if (const int kept = UpdateStaging::StagedFileCount(); kept > 0)
      std::fprintf(stderr, "veldrin run: %d downloaded file%s kept for the next launch\n", kept, kept == 1 ? "" : "s");
  }
  return static_cast<int>(status);
}
}  // namespace

int RunDefault() { return RunFrames(RunOptions{}); }

CLI::App* AddRunCommand(CLI::App& app) {
  auto opts = std::make_shared<RunOptions>();
  CLI::App* run = app.add_subcommand(
      "run",
      "Run the client: the first scene on a packaged folder until the game quits (update check, download,\n"
      "login, game start), the launch screen and its notices drawn in the terminal. Without\n"
      "--streaming-assets an empty player steps its frames and prints the figures.");
  AddRunOptions(*run, *opts);
  AddPlatformOptions(*run);
  run->footer(RunStatusHelp());
  run->callback([opts] { throw CLI::RuntimeError(opts->streamingAssets.empty() ? RunFrames(*opts) : RunGame(*opts)); });
  return run;
}

}  // namespace veldrin_tool

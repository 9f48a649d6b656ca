/*
 * Runs a Lua script in the framework's environment, or prints the API such scripts see. The
 * command's callback fills shared options and calls Exec, which sets the data folder and the log
 * observer and hands over to Run. Run sets up the player and the Lua environment, executes the
 * file once, then steps the player while an ExecPump calls the script's global Update. The
 * resulting status goes back to the callback, which throws it to CLI11 as the exit code.
 */
#include "tools/veldrin/ExecCommand.h"
#include "tools/veldrin/PlatformOptions.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <thread>

#include "engine/core/Application.h"
#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/Handle.h"
#include "engine/core/Player.h"
#include "engine/core/Time.h"
#include "framework/Common/Logger.h"
#include "framework/Launch/LuaExports.h"
#include "framework/Lua/XLuaManager.h"
#include "luabind/Luabind.h"
#include "tools/veldrin/FrameworkSetup.h"
#include "tools/veldrin/Inspector.h"

namespace veldrin_tool {

namespace {

// Calls the script's Update every frame; a raise ends the run. The failure flag is shared with the run
// loop, since the script may destroy the pump's object.
class ExecPump : public engine::Behaviour {
 public:
  luabind::Function<void(double, double)> update;
  std::shared_ptr<bool> failed = std::make_shared<bool>(false);

 protected:
  void Update() override {
    // One raise is final: the script is not called again, even if another frame comes before the
    // quit takes effect.
    if (*failed || !update) return;
    try {
      update(engine::Time::deltaTime(), engine::Time::unscaledDeltaTime());
    } catch (const luabind::LuaException& e) {
      std::fprintf(stderr, "veldrin exec: %s\n%s\n", e.Message().c_str(), e.StackTrace().c_str());
      *failed = true;
      engine::Application::Quit();
    }
  }
  void OnDestroy() override { update.Reset(); }
};

// Runs the file as the stock lua command does: arg[0] the script, arg[1..] its arguments, arg[-1] the
// runner; the arguments are also the chunk's varargs. Answers false (and prints why) when it raised.
bool RunFile(lua_State* L, const ExecOptions& o) {
  // With the arguments a and b the table gets arg[-1] = "veldrin", arg[0] = the file, arg[1] = "a"
  // and arg[2] = "b". The 2 reserves room for the keys -1 and 0, which lie outside the array part.
  lua_createtable(L, static_cast<int>(o.args.size()), 2);
  luabind::Push(L, std::string("veldrin"));
  lua_rawseti(L, -2, -1);
  luabind::Push(L, o.file);
  lua_rawseti(L, -2, 0);
  for (std::size_t i = 0; i < o.args.size(); ++i) {
    luabind::Push(L, o.args[i]);
    lua_rawseti(L, -2, static_cast<lua_Integer>(i) + 1);
  }
  lua_setglobal(L, "arg");

  // Plain modules beside the script are found like the stock command finds them.
  const std::string dir = std::filesystem::path(o.file).parent_path().string();
  lua_getglobal(L, "package");
  lua_getfield(L, -1, "path");
  // The script's folder goes in front, so its modules are found before others on the path:
  // "game/run.lua" adds "game/?.lua;" and "run.lua" adds "./?.lua;". The old path is copied here,
  // before the pop after which lua_tostring's pointer may no longer hold.
  const std::string path = (dir.empty() ? std::string(".") : dir) + "/?.lua;" + lua_tostring(L, -1);
  lua_pop(L, 1);
  luabind::Push(L, path);
  lua_setfield(L, -2, "path");
  lua_pop(L, 1);

  luabind::detail::CallScope scope(L);
  // A file that cannot be read and a syntax error both end here, with the message on top of the
  // stack.
  if (luaL_loadfile(L, o.file.c_str()) != LUA_OK) {
    std::fprintf(stderr, "veldrin exec: %s\n", lua_tostring(L, -1));
    return false;
  }
  for (const std::string& a : o.args) luabind::Push(L, a);
  if (!scope.Call(static_cast<int>(o.args.size()), 0)) {
    luabind::LuaException e = scope.Error();
    std::fprintf(stderr, "veldrin exec: %s\n%s\n", e.Message().c_str(), e.StackTrace().c_str());
    return false;
  }
  return true;
}

// Initializes the resource manager on the packaged folder and loads the script bundle (resident), as
// the launcher does. Answers false (and prints why) when a step does not finish.
bool LoadScripts(engine::Player& player, const std::string& streamingAssets) {
  if (!InitializeResources(player, streamingAssets)) {
    std::fprintf(stderr, "veldrin exec: the resource manager did not initialize\n");
    return false;
  }
  if (!LoadScriptBundle(player)) {
    std::fprintf(stderr, "veldrin exec: no script bundle %s under %s\n",
                 XLuaManager::Instance()->AssetbundleName().c_str(), streamingAssets.c_str());
    return false;
  }
  return true;
}

// Set by ShowReport and read by Run for --strict; atomic, so a report may come from another
// thread. Exec clears it before each run.
std::atomic<bool> errorLogged{false};

void ShowReport(const std::string& line) {
  std::fprintf(stderr, "veldrin exec: error: %s\n", line.c_str());
  errorLogged = true;
}

// Returns 0 when the script ends or quits, 1 when the set-up, the script or the environment fails,
// and 2 when a limit stops it.
int Run(const ExecOptions& o) {
  engine::Player player;
  bool inspectorFailed = false;
  const std::unique_ptr<Inspector> inspector = StartInspector(player, o.inspect, "veldrin exec", inspectorFailed);
  if (inspectorFailed) return 1;
  luabind::SetErrorSink([](const std::string& text) { std::fprintf(stderr, "veldrin exec: %s\n", text.c_str()); });
  // Given before the manager is asked for its environment, as in ScriptApi, so that the host types
  // are there for the script.
  XLuaManager::SetExportRegistration(&LuaExports::RegisterAll);
  XLuaManager* manager = XLuaManager::Instance();
  luabind::LuaEnv* env = manager ? manager->GetLuaEnv() : nullptr;
  if (!env) {
    std::fprintf(stderr, "veldrin exec: no Lua environment\n");
    return 1;
  }
  if (!o.streamingAssets.empty() && !LoadScripts(player, o.streamingAssets)) return 1;
  lua_State* L = env->State();
  if (!RunFile(L, o)) return 1;
  // Covers reports logged while the bundle loaded and the chunk ran, before any frame is stepped.
  if (o.strict && errorLogged) return 1;

  auto update = env->GetGlobal<void(double, double)>("Update");
  if (!update) {
    // Routines the chunk started get the frames they need only with an Update; a quit still finishes.
    if (engine::Application::isQuitRequested()) player.Step(1.0 / 60);
    return 0;
  }
  // The run ends when the environment goes (its manager destroyed or its state closed): nothing could
  // call the script any more.
  const engine::Handle<XLuaManager> owner(manager);
  // The order of the tests matters: the manager is used only while it is alive, and env only while
  // the manager still holds it, since either pointer could dangle otherwise.
  auto environmentGone = [&] { return !owner || owner->GetLuaEnv() != env || env->State() != L; };
  auto* pump = engine::GameObject::Create("ExecPump")->AddComponent<ExecPump>();
  pump->update = std::move(update);
  // Copied before the first Step; from then on pump may be gone and is not touched again.
  const std::shared_ptr<const bool> failed = pump->failed;

  const auto start = std::chrono::steady_clock::now();
  // At --rate 50 a frame advances 0.02 s. At rate 0 it advances 1/60 s without any waiting, so
  // engine time runs apart from the clock.
  const double step = o.rate > 0 ? 1.0 / o.rate : 1.0 / 60;
  for (long long frame = 0;; ++frame) {
    // Tested before the step: a limit of 3 lets frames 0, 1 and 2 run and stops at 3, and 0 stops
    // before the first Update. A negative value means no limit.
    if (o.maxFrames >= 0 && frame >= o.maxFrames) {
      std::fprintf(stderr, "veldrin exec: stopped after %lld frames (--max-frames)\n", frame);
      return 2;
    }
    const auto begun = std::chrono::steady_clock::now();
    // Looked at between frames only, so an Update that does not return is not cut off; 0 means no
    // timeout.
    if (o.timeout > 0 && std::chrono::duration<double>(begun - start).count() >= o.timeout) {
      std::fprintf(stderr, "veldrin exec: stopped after %.3f s (--timeout)\n", o.timeout);
      return 2;
    }
    // This comes before the environment test, so a script that quits without an error gets status
    // 0 even if its environment went in the same frame.
    if (!player.Step(step)) break;
    if (*failed || (o.strict && errorLogged)) break;
    if (environmentGone()) {
      std::fprintf(stderr, "veldrin exec: the Lua environment was closed\n");
      return 1;
    }
    // Counts from the frame's start: at 50 frames per second, 5 ms of work leaves 15 ms of sleep.
    // A late frame does not sleep, and its delay is not made up, as begun is read anew.
    if (o.rate > 0) std::this_thread::sleep_until(begun + std::chrono::duration<double>(step));
  }
  return *failed || (o.strict && errorLogged) ? 1 : 0;
}

constexpr const char kApiPreface[] = R"md(# Script API

What the framework offers a game's Lua scripts, written by `veldrin exec --api --format markdown` from the
types registered in its Lua environment (regenerate with `scripts/update-script-api.sh`; never edit by hand).
`veldrin exec --api --format json` gives the same as JSON, and `--format luacheck` a luacheck standard
(doc/script-api.luacheck.lua) that reports a misspelt host member before a script runs.

Conventions every member follows:

- Everything is reached through the one global `host`, by namespace path: `host.CRYPTO.Crypto.md5("abc")`,
  `host.AssetBundles.AssetBundleManager.Instance`, engine types under `host.engine`.
- Statics sit on the type (`host.X.T.Name(...)`, `host.X.T.Instance`); instance members on an object,
  methods called with a colon (`obj:Name(...)`), properties read and written as fields (`obj.size`).
  A type with a constructor is called like a function: `host.Networks.HjTcpNetwork(1024, 65536)`.
- Types as scripts see them: `integer` (a Lua integer, or a float with an integral value), `number`,
  `string`, `boolean`, `bytes` (a Lua string holding the bytes: byte data always crosses as a copy in a
  string), `any`, a host type by its path, `{T}` a Lua array table of T (1-based), `function(A) -> R` a Lua
  function the host calls back, `A | B` either. A trailing `?` means nil passes or comes back: the host's
  null is always nil, and an empty text is nil where a member says so.
- Host containers (`List`, `Array`, from `host.XLuaHelper.CreateListInstance(host.Type.Int32)` and its
  kin) count from 0 like their `Get` and `Set`: `list[0]` is the first element, `#list` the count, and
  `pairs(list)` and `ipairs(list)` walk from index 0. A `Dictionary` is indexed by its keys.
- A wrong argument raises an error worded like Lua's own ("bad argument #2 to 'SetHostPort' (number
  expected, got string)"); an error raised inside the host carries the calling script's file and line.
  A destroyed scene object or a disposed pooled operation raises when used; it never crashes the host.
- `require("pb")` and `require("rapidjson")` give the protocol-buffers and JSON modules.
)md";

}  // namespace

// Needs no script, only a player and the registered exports. A format other than json and luacheck
// gives Markdown; without a Lua environment it throws, and Exec lets the exception through.
std::string ScriptApi(const std::string& format) {
  engine::Player player;
  XLuaManager::SetExportRegistration(&LuaExports::RegisterAll);
  XLuaManager* manager = XLuaManager::Instance();
  luabind::LuaEnv* env = manager ? manager->GetLuaEnv() : nullptr;
  if (!env) throw std::runtime_error("no Lua environment");
  const luabind::ApiFormat f = format == "json"       ? luabind::ApiFormat::Json
                               : format == "luacheck" ? luabind::ApiFormat::Luacheck
                                                      : luabind::ApiFormat::Markdown;
  return luabind::WriteScriptApi(env->State(), f, kApiPreface);
}

int Exec(const ExecOptions& o) {
  if (!o.api.empty()) {
    std::fputs(ScriptApi(o.api).c_str(), stdout);
    return 0;
  }
  if (!o.persistent.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(o.persistent, ec);
    // Made absolute so that a later change of working directory does not move it, and set before
    // Run creates the player.
    engine::Application::set_persistentDataPath(std::filesystem::absolute(o.persistent).string());
  }
  Logger::SetReportObserver(ShowReport);
  errorLogged = false;
  const int status = Run(o);
  Logger::SetReportObserver(nullptr);
  return status;
}

CLI::App* AddExecCommand(CLI::App& app) {
  // CLI11 writes into these fields while parsing, after this function has returned; the callback's
  // copy of the shared pointer keeps them alive.
  auto opts = std::make_shared<ExecOptions>();
  CLI::App* exec = app.add_subcommand("exec", "Run a Lua script in the framework's environment");
  exec->add_option("--max-frames", opts->maxFrames, "End the run (status 2) after this many frames")
      ->check(CLI::NonNegativeNumber);
  exec->add_option("--timeout", opts->timeout, "End the run (status 2) after this many seconds")
      ->check(CLI::NonNegativeNumber);
  exec->add_option("--rate", opts->rate, "Frames per second (0: as fast as possible)")->check(CLI::NonNegativeNumber);
  exec->add_option("--streaming-assets", opts->streamingAssets,
                   "Packaged folder (holding AssetBundles/) whose script bundle `require` reads");
  exec->add_option("--persistent", opts->persistent,
                   "Persistent data folder (created when missing) instead of the user's");
  exec->add_flag("--strict", opts->strict, "A logged script error ends the run with status 1");
  AddInspectOption(*exec, opts->inspect);
  auto printApi = std::make_shared<bool>(false);
  CLI::Option* api = exec->add_flag("--api", *printApi, "Print the exported script API instead of running a script");
  // Needing --api keeps opts->api empty in a script run, which Exec relies on to tell the two uses
  // apart.
  exec->add_option("--format", opts->api, "Form of --api: json, markdown (the default) or luacheck")
      ->check(CLI::IsMember({"json", "markdown", "luacheck"}))
      ->needs(api);
  AddPlatformOptions(*exec);
  // So "exec --strict a.lua --rate 5" sets strict but hands --rate and 5 to the script.
  exec->prefix_command();  // FILE and everything after it belong to the script
  exec->footer("FILE.lua [args...]: the script and its arguments (arg[1], arg[2], ...)");
  // The status leaves as a CLI::RuntimeError, 0 included, since a callback has no return value;
  // CLI11's exit turns it into the exit code.
  exec->callback([opts, exec, printApi] {
    std::vector<std::string> rest = exec->remaining();
    if (*printApi) {
      if (!rest.empty()) throw CLI::ValidationError("--api", "prints the script API and takes no script");
      if (opts->api.empty()) opts->api = "markdown";
      throw CLI::RuntimeError(Exec(*opts));
    }
    if (rest.empty()) throw CLI::RequiredError("FILE.lua");
    opts->file = rest.front();
    // "a.lua x y" leaves x and y here, which RunFile sets as arg[1] and arg[2].
    opts->args.assign(rest.begin() + 1, rest.end());
    throw CLI::RuntimeError(Exec(*opts));
  });
  return exec;
}

}  // namespace veldrin_tool

// `veldrin exec`: scripts run in the framework's environment, frames, quitting, limits, exit statuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/common/Command.h"
#include "tests/common/TempDir.h"
#include "tests/framework/Lua/ScriptBundle.h"

namespace {

using Outcome = testing_support::CommandOutcome;

// stdout and stderr together.
Outcome RunExec(const std::string& args) {
  // The command line goes through a shell, so args is split on spaces and a path that contains one
  // must be quoted by the caller.
  return testing_support::RunCommand(std::string(VELDRIN_EXE) + " exec " + args + " 2>&1");
}

TEST(VeldrinExec, RunsScriptsThatUseTheExportedTypes) {
  testing_support::TempDir dir;
  // A failed assert ends the run with status 1. The stream gives its values back in the order they
  // were written. The wait of 0.05 s is three steps of 1/60 s, so the callback stores 3 in waited,
  // and Update quits once it sees a value there.
  testing_support::WriteFile(dir / "game.lua", R"(
    assert(arg[0]:match('game%.lua$') and arg[1] == 'x' and arg[2] == '--y' and select('#', ...) == 2)
    local sb = host.CustomDataStruct.StreamBufferPool.GetStream(32, true, true)
    sb.binaryWriter:WriteString('hi'); sb.binaryWriter:WriteInt(-7); sb:ResetStream()
    print('read ' .. sb.binaryReader:ReadString() .. ' ' .. sb.binaryReader:ReadInt32())
    print('md5 ' .. host.CRYPTO.Crypto.md5('abc'))
    print('json ' .. require('rapidjson').encode({1, 2}))
    local runner = host.XLuaHelper.AddMissingComponent(host.engine.GameObject('Runner'), host.CoroutineRunner)
    local frames, waited = 0, nil
    runner:YieldAndCallback(0.05, function() waited = frames end)
    function Update(dt, unscaled)
      frames = frames + 1
      if waited then
        print('waited ' .. waited .. ' step ' .. string.format('%.4f', unscaled))
        host.engine.Application.Quit()
      end
    end
  )");
  // Words after the script path belong to the script: --y arrives as arg[2] and is not read as an
  // option of exec.
  const Outcome o = RunExec((dir / "game.lua").string() + " x --y");
  EXPECT_EQ(o.status, 0) << o.output;
  for (const char* line : {"read hi -7", "md5 900150983cd24fb0d6963f7d28e17f72", "json [1,2]", "waited 3 step 0.0167"})
    EXPECT_NE(o.output.find(line), std::string::npos) << line << " in:\n" << o.output;
}

TEST(VeldrinExec, RequiresStoredScriptsFromAPackagedFolder) {
  testing_support::TempDir dir;
  // The script is stored as Game/Rules.lua and required below as Game.Rules, with a dot for the
  // slash and no extension.
  ASSERT_EQ(testing_support::ScriptBundle::Pack(dir.path(), {{"Game/Rules.lua", "return {answer = 42}"}}), "");
  testing_support::WriteFile(dir / "main.lua", "print('answer ' .. require('Game.Rules').answer)");
  const Outcome o = RunExec("--streaming-assets " + (dir / "streaming").string() + " " + (dir / "main.lua").string());
  EXPECT_EQ(o.status, 0) << o.output;
  EXPECT_NE(o.output.find("answer 42"), std::string::npos) << o.output;
  // The same script fails with a folder that does not exist, which shows that the answer above
  // came from the package.
  const Outcome missing =
      RunExec("--streaming-assets " + (dir / "nothing").string() + " " + (dir / "main.lua").string());
  EXPECT_EQ(missing.status, 1) << missing.output;
}

TEST(VeldrinExec, ExitStatuses) {
  testing_support::TempDir dir;
  struct Case {
    const char* script;
    const char* options;
    int status;
    const char* output;
  };
  // A script without Update ends by itself with status 0; one that defines Update runs until it
  // quits, fails, exits or meets a limit. An error gives 1, a limit gives 2, and os.exit passes on
  // its own number. In the last row the destroy is delayed by 1 s, which is 60 steps of 1/60 s and
  // so past the 50 frames allowed: status 1 instead of 2 shows that the call is refused when it is
  // made.
  const Case cases[] = {
      {"print('plain')", "", 0, "plain"},
      {"error('boom')", "", 1, "boom"},
      {"local n = 0 function Update() n = n + 1 if n == 3 then error('update broke') end end", "", 1, "update broke"},
      {"function Update() end", "--max-frames 4", 2, "stopped after 4 frames"},
      {"function Update() end", "--timeout 0.2", 2, "(--timeout)"},
      {"os.exit(7)", "", 7, ""},
      {"local n = 0 function Update() n = n + 1 if n == 2 then host.SaveManager.Instance:QuitGame() end end", "", 0,
       ""},
      {"local n = 0 function Update() n = n + 1 if n == 5 then os.exit(3) end end", "", 3, ""},
      {"syntax error here", "", 1, "syntax error"},
      // The script removes the object that calls its Update: the run goes on to the limit.
      {"local n = 0 function Update() n = n + 1 if n == 2 then "
       "host.engine.GameObject.Destroy(host.engine.GameObject.Find('ExecPump')) end end",
       "--max-frames 5", 2, "stopped after 5 frames"},
      // The objects that carry the environment cannot be destroyed from its scripts, now or later.
      {"function Update() host.engine.GameObject.Destroy(host.engine.GameObject.Find('Boot')) end", "--max-frames 50",
       1, "Destroy cannot run from a script of the environment it closes"},
      {"function Update() host.engine.Object.Destroy(host.engine.GameObject.Find('XLuaManager'), 1) end",
       "--max-frames 50", 1, "Destroy cannot run from a script of the environment it closes"},
  };
  int i = 0;
  for (const Case& c : cases) {
    const auto file = dir / ("s" + std::to_string(i++) + ".lua");
    testing_support::WriteFile(file, c.script);
    // The options must stand before the path, because what follows it would go to the script.
    const Outcome o = RunExec(std::string(c.options) + " " + file.string());
    EXPECT_EQ(o.status, c.status) << c.script << "\n" << o.output;
    EXPECT_NE(o.output.find(c.output), std::string::npos) << c.script << "\n" << o.output;
  }
  EXPECT_NE(RunExec("").status, 0);  // no script
}

// A script builds the notice window, binds it to the notice dialog, shows a two-button notice, waits for
// the answer through CoroutineRunner and presses the third button a few frames later, as a player would.
TEST(VeldrinExec, ScriptsShowAndAnswerANotice) {
  testing_support::TempDir dir;
  // A two-button notice uses ButtonOne and ButtonThree and leaves ButtonTwo hidden. The listener
  // that the script adds must run beside the dialog's own handling, and the one whose AddListener
  // result is handed to RemoveListener must not. The event is kept in click before the window is
  // destroyed, so that pcall can catch what a later use of it raises.
  testing_support::WriteFile(dir / "notice.lua", R"(
    local E = host.engine
    local function node(parent, name, component)
      local go = E.GameObject(name)
      if parent then go:SetParent(parent, false) end
      if component then go:AddComponent(component) end
      return go
    end
    local win = node(nil, 'NoticeWindow')
    node(node(node(win, 'BgRoot'), 'BgParent'), 'WinTitle', 'Text')
    local content = node(win, 'ContentRoot')
    node(content, 'NoticeInfo', 'Text')
    for _, name in ipairs({'ButtonOne', 'ButtonTwo', 'ButtonThree'}) do
      node(node(node(content, name), 'Button', 'Button'), 'text', 'Text')
    end
    local function text(path) return win:FindChild(path):GetComponent('Text').text end

    local tip = host.UINoticeTip.Instance
    tip.UIObject = win
    assert(not win.activeSelf, 'a window bound while no notice is open is hidden')
    local answer
    tip:ShowTwoButtonTip('更新提示', '现在更新吗？', '以后', '更新',
                         function() answer = 'later' end, function() answer = 'now' end)
    print(string.format('shown %s [%s] [%s] [%s|%s] middle %s', tostring(win.activeSelf),
      text('BgRoot/BgParent/WinTitle'), text('ContentRoot/NoticeInfo'), text('ContentRoot/ButtonOne/Button/text'),
      text('ContentRoot/ButtonThree/Button/text'), tostring(win:FindChild('ContentRoot/ButtonTwo').activeSelf)))

    local later = win:FindChild('ContentRoot/ButtonOne/Button'):GetComponent('Button')
    local now = win:FindChild('ContentRoot/ButtonThree/Button'):GetComponent('Button')
    local heard = {}
    now.onClick:AddListener(function() heard[#heard + 1] = 'own' end)
    now.onClick:RemoveListener(now.onClick:AddListener(function() heard[#heard + 1] = 'removed' end))
    later.interactable = false
    assert(later:Press() == false and answer == nil, 'a button that is not interactable ignores presses')

    local runner = host.XLuaHelper.AddMissingComponent(E.GameObject('Runner'), host.CoroutineRunner)
    local frames = 0
    runner:YieldAndCallback(tip:WaitForResponse(), function()
      print(string.format('answered %d %s on frame %d heard %s shown %s stale press %s',
        host.UINoticeTip.LastClickIndex, answer, frames, table.concat(heard, ','), tostring(win.activeSelf),
        tostring(now:Press())))
      local click = now.onClick
      E.Object.DestroyImmediate(win)
      print('after destroy: ' .. select(2, pcall(click.AddListener, click, print)))
      E.Application.Quit()
    end)
    function Update()
      frames = frames + 1
      if frames == 3 then now:Press() end
    end
  )");
  const Outcome o = RunExec((dir / "notice.lua").string());
  EXPECT_EQ(o.status, 0) << o.output;
  // Pressing ButtonThree gives index 1, so the index is not the button's place among the three.
  // Frame 3 means that the callback ran before a fourth Update was counted.
  for (const char* line : {"shown true [更新提示] [现在更新吗？] [以后|更新] middle false",
                           "answered 1 now on frame 3 heard own shown false stale press false",
                           "after destroy: attempt to use a disposed engine.ButtonClickedEvent"})
    EXPECT_NE(o.output.find(line), std::string::npos) << line << " in:\n" << o.output;
}

}  // namespace

namespace {

// A logged script error shows on stderr as it happens; --strict turns it into a failed run, and
// --persistent keeps the run's files in the given folder.
TEST(VeldrinExec, LoggedErrorsShowAndStrictRunsFailOnThem) {
  testing_support::TempDir dir;
  // The raw string needs its own delimiter: the script contains a closing parenthesis followed by
  // a double quote, which would end a plain one early.
  testing_support::WriteFile(dir / "logs.lua", R"lua(
    host.XLuaManager.Instance:SafeDoString("error('quiet failure')")
    print('persistent ' .. host.engine.Application.persistentDataPath)
    print('after the error')
  )lua");
  const std::string data = (dir / "data").string();
  struct Case {
    std::string flags;
    int status;
  };
  // The runs differ only in --strict, so the change from 0 to 1 comes from that flag.
  const Case cases[] = {{"--persistent " + data, 0}, {"--strict --persistent " + data, 1}};
  for (const Case& c : cases) {
    const Outcome o = RunExec(c.flags + " " + (dir / "logs.lua").string());
    EXPECT_EQ(o.status, c.status) << c.flags << ":\n" << o.output;
    EXPECT_NE(o.output.find("veldrin exec: error: "), std::string::npos) << o.output;
    EXPECT_NE(o.output.find("quiet failure"), std::string::npos) << o.output;
    EXPECT_NE(o.output.find("persistent " + std::filesystem::absolute(data).string()), std::string::npos) << o.output;
  }
}

// Under a file-size limit a write fails like any other failed write: the client lives on and leaves
// neither the file nor a temporary behind.
TEST(VeldrinExec, AWritePastTheFileSizeLimitFailsWithoutKillingTheClient) {
  testing_support::TempDir dir;
  // If the path were handled as a URL, # and ? would cut it short and %41 would turn into A.
  const auto folder = dir / "a b#c?d%41 é";
  std::filesystem::create_directories(folder);
  // 1 << 20 is 1048576 bytes, sixteen times the limit of 65536, so the write cannot fit.
  testing_support::WriteFile(dir / "write.lua", R"(
    print('written ' .. tostring(host.GameUtility.SafeWriteAllBytes(arg[1], string.rep('x', 1 << 20))))
    print('still running')
  )");
  // prlimit sets the limit and runs the command under it. The quotes keep the space, # and ? in
  // the folder name from the shell.
  const std::string cmd = "prlimit --fsize=65536 " + std::string(VELDRIN_EXE) + " exec --persistent '" +
                          (dir / "p").string() + "' '" + (dir / "write.lua").string() + "' '" +
                          (folder / "big.bin").string() + "' 2>&1";
  const Outcome o = testing_support::RunCommand(cmd);
  // On Linux a write past the limit raises SIGXFSZ, which by default ends the process, so the
  // signal is checked before the status.
  ASSERT_EQ(o.signal, 0) << "ended by signal " << o.signal << ":\n" << o.output;
  EXPECT_EQ(o.status, 0) << o.output;
  EXPECT_NE(o.output.find("written false\n"), std::string::npos) << o.output;
  EXPECT_NE(o.output.find("still running\n"), std::string::npos) << o.output;
  // Names are collected rather than counted, so a failure shows what was left. The folder was
  // created empty, and the script and the persistent folder lie outside it.
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{});
}

}  // namespace

-- Game entry of the demo game: greets, names the resource version it runs, reads its config texts
-- through the resource manager, plays a few battle frames with the game server named by the
-- resource server's "server_list.json", reports every 60th frame and quits once it has played
-- GameMain.playFrames frames and finished both.
GameMain = {playFrames = 120, battleCommands = 3, battleSeconds = 10}

local Version = require("Version")
local pb = require("pb")
local rapidjson = require("rapidjson")
local resources = host.AssetBundles.AssetBundleManager.Instance

local loading = {}  -- {path, loader} of the config texts still in flight
local frames = 0    -- frames since GameMain.Start
local played = 0    -- seconds since GameMain.Start
local quitting = false
local battle = {done = false, received = 0}

local function ShowConfig(path, text)
  if path == "Config/items.txt" then
    local items = {}
    for name in text:gmatch("\n%d+,([^,\r\n]+)") do items[#items + 1] = name end
    print("GameMain: " .. #items .. " items in " .. path .. ": " .. table.concat(items, ", "))
  else
    print("GameMain: " .. (text:match("\n([^\r\n]+)") or text))
  end
end

local function EndBattle(text)
  if battle.done then return end
  battle.done = true
  print("GameMain: " .. text)
  if battle.client then
    battle.client:Close()
  end
end

local function Packet(body)
  return string.pack(">i4", #body + 4) .. body
end

local function OnFrame(bytes)
  local frame = pb.decode("battle.ntf_battle_frame_data", bytes:sub(5))
  battle.received = battle.received + 1
  for _, slot in ipairs(frame.slot_list or {}) do
    for _, entry in ipairs(slot.cmd_list or {}) do
      print(string.format("GameMain: battle frame %d: slot %d, command %d '%s'", frame.server_curr_frame,
                          slot.slot, entry.cmd.cmd_id, entry.cmd.cmd_data))
    end
  end
  if battle.received == GameMain.battleCommands then
    EndBattle(battle.received .. " battle frames exchanged with " .. battle.address)
  end
end

local function Connect(hostName, port)
  battle.address = hostName .. ":" .. port
  local client = host.Networks.HjTcpNetwork(1024, 65536)
  battle.client = client
  client.OnConnect = function(_, result, msg)
    if result ~= 0 then
      EndBattle("game server " .. battle.address .. " not reached: " .. msg)
      return
    end
    for i = 1, GameMain.battleCommands do
      client:SendMessage(Packet(pb.encode("battle.one_cmd", {cmd_id = i, UID = 1001, cmd_data = "move " .. i})))
    end
  end
  client.OnClosed = function(_, _, msg) EndBattle("game server closed the connection: " .. msg) end
  client.ReceivePkgHandle = OnFrame
  client:SetHostPort(hostName, port)
  client:Connect()
end

-- The battle starts once the message types are loaded and the server list has answered.
local function StepBattle()
  if battle.done then return end
  if battle.client then
    battle.client:UpdateNetwork()
    if played > GameMain.battleSeconds then EndBattle("battle gave up after " .. GameMain.battleSeconds .. " s") end
    return
  end
  if battle.protoLoader and battle.protoLoader:IsDone() then
    local asset = battle.protoLoader.asset
    battle.protoLoader:Dispose()
    battle.protoLoader = nil
    battle.proto = asset and pb.load(asset.bytes)
    if not battle.proto then EndBattle("no battle messages (Config/battle.pb.bytes)") return end
  end
  if battle.listRequest and battle.listRequest:IsDone() then
    local request = battle.listRequest
    battle.listRequest = nil
    local err, text = request.error, request.text
    request:Dispose()
    local list = (err == nil or err == "") and rapidjson.decode(text) or nil
    if type(list) ~= "table" or not list.host or not list.port then
      EndBattle("no game server list (" .. tostring(err ~= "" and err or text) .. ")")
      return
    end
    battle.server = list
  end
  if battle.proto and battle.server then Connect(battle.server.host, math.tointeger(battle.server.port)) end
end

function GameMain.Start()
  print("GameMain.Start: welcome to Veldrin")
  print("GameMain: running resources " .. Version.resources)
  local paths = {"Config/welcome.txt", "Config/items.txt"}
  for _, path in ipairs(Version.configs) do paths[#paths + 1] = path end
  for _, path in ipairs(paths) do
    local loader = resources:LoadAssetAsync(path)
    if loader then
      loading[#loading + 1] = {path, loader}
    else
      print("GameMain: no asset at " .. path)
    end
  end
  battle.protoLoader = resources:LoadAssetAsync("Config/battle.pb.bytes")
  battle.listRequest = resources:DownloadAssetFileAsync("server_list.json")
  if not battle.protoLoader or not battle.listRequest then EndBattle("no game server to play with") end
end

function GameMain.Update(deltaTime)
  frames = frames + 1
  played = played + deltaTime
  for i = #loading, 1, -1 do
    local path, loader = loading[i][1], loading[i][2]
    if loader:IsDone() then
      local asset = loader.asset
      loader:Dispose()
      table.remove(loading, i)
      if asset then ShowConfig(path, asset.text) else print("GameMain: could not load " .. path) end
    end
  end
  StepBattle()
  if frames % 60 == 0 then
    print("GameMain: frame " .. frames)
  end
  if frames >= GameMain.playFrames and #loading == 0 and battle.done and not quitting then
    quitting = true
    host.engine.Application.Quit()
  end
end

function GameMain.OnLevelWasLoaded()
end

function GameMain.OnApplicationQuit()
  print("GameMain: quit after " .. frames .. " frames")
end

return GameMain

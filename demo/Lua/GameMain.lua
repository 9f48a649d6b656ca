-- Game entry of the demo game: greets, reads its config texts through the resource manager, reports
-- every 100th frame of play and quits once it has played GameMain.playFrames frames and shown its
-- config.
GameMain = {playFrames = 300}

local loading = {}  -- {path, loader} of the config texts still in flight
local frames = 0    -- frames since GameMain.Start
local quitting = false

local function ShowConfig(path, text)
  if path == "Config/welcome.txt" then
    print("GameMain: " .. (text:match("\n([^\r\n]+)") or text))
  else
    local items = {}
    for name in text:gmatch("\n%d+,([^,\r\n]+)") do items[#items + 1] = name end
    print("GameMain: " .. #items .. " items in " .. path .. ": " .. table.concat(items, ", "))
  end
end

function GameMain.Start()
  print("GameMain.Start: welcome to Veldrin")
  local resources = host.AssetBundles.AssetBundleManager.Instance
  for _, path in ipairs({"Config/welcome.txt", "Config/items.txt"}) do
    local loader = resources:LoadAssetAsync(path)
    if loader then
      loading[#loading + 1] = {path, loader}
    else
      print("GameMain: no asset at " .. path)
    end
  end
end

function GameMain.Update(deltaTime)
  frames = frames + 1
  for i = #loading, 1, -1 do
    local path, loader = loading[i][1], loading[i][2]
    if loader:IsDone() then
      local asset = loader.asset
      loader:Dispose()
      table.remove(loading, i)
      if asset then ShowConfig(path, asset.text) else print("GameMain: could not load " .. path) end
    end
  end
  if frames % 100 == 0 then
    print("GameMain: frame " .. frames)
  end
  if frames >= GameMain.playFrames and #loading == 0 and not quitting then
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

-- Pictures the demo's launch screen, and a notice over it, as they stand on a phone screen: run with
--   veldrin exec --streaming-assets DIR scripts/snapshot-screens.lua OUT_DIR
-- it writes OUT_DIR/launch.svg (the loading state: text, progress bar, the frame effect playing) and
-- OUT_DIR/notice.svg (the two-button question before a large download), at 1920 x 1080.
local out = arg[1] or "."
local width, height = 1920, 1080
local resources = host.AssetBundles.AssetBundleManager.Instance
local paths = {launch = "UI/Prefabs/View/UILaunch.prefab", notice = "UI/Prefabs/Common/UINoticeTip.prefab"}
local loaders = {}
for key, path in pairs(paths) do loaders[key] = resources:LoadAssetAsync(path) end

local layer = host.engine.GameObject.Create("LuanchLayer")
layer:SetParent(host.engine.GameObject.Create("UIRoot"))
local frames, placed = 0, nil

local function Place()
  placed = {}
  for key, loader in pairs(loaders) do
    local prefab = loader.asset
    loader:Dispose()
    if not prefab then error("no " .. paths[key] .. " in the content") end
    placed[key] = host.engine.Object.Instantiate(prefab, layer)
  end
  local content = placed.launch:FindChild("ContentRoot")
  content:FindChild("LoadingDesc"):GetComponent("Text").text = "正在下载资源 3/8"
  local bar = content:FindChild("SliderBar")
  bar:SetActive(true)
  bar:GetComponent("Slider").value = 0.375
  host.UINoticeTip.Instance.UIObject = placed.notice
end

local function Write(name)
  local path = out .. "/" .. name
  local ok, why = host.engine.Snapshot(path, width, height)
  if not ok then error("snapshot " .. path .. ": " .. tostring(why)) end
  print("snapshot: " .. path)
end

function Update()
  if not placed then
    for _, loader in pairs(loaders) do
      if not loader:IsDone() then return end
    end
    Place()
    return
  end
  frames = frames + 1
  if frames == 20 then  -- the loading effect has turned a few frames
    Write("launch.svg")
    host.UINoticeTip.Instance:ShowTwoButtonTip("发现新版本", "本次更新需要下载 12.5 MB，是否继续？", "确定", "取消")
    Write("notice.svg")
    host.engine.Application.Quit()
  end
end

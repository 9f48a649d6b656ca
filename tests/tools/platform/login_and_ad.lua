-- Logs in through the store (the cached token, else a device code), watches one rewarded video and
-- prints its reward, then quits; with the argument "until-play-ends" it quits only once the play-time
-- rules have ended play (code 1030, a minor's account). Status 3 when the login fails.
local untilPlayEnds = arg[1] == "until-play-ends"
local G = host.GameChannel
local cm = G.ChannelManager.Instance
cm:Init(G.ChannelType.NativeTapTap)
local login = G.FangchenMi.Create(G.FangchenMi.STORE_CLIENT_ID, true)
local reward
cm.playAdCallback = function(extra) reward = extra end
local started, sinceAsk = false, 0

function Update(dt)
  if login.state == G.LoginWithAntiAddictionBase.State.Failed then
    print("login failed")
    os.exit(3)
  end
  if not login.gameStarted then return end
  if not started then
    started = true
    print("logged in as " .. cm.taptapToken)
    cm:InitAD("app", "key", "place")
  end
  if reward then
    if reward ~= "" then print("reward " .. reward) end
    reward = ""
    local over = login.lastCode == G.TapAntiCode.CALLBACK_CODE_NIGHT_STRICT
    if over then print("play time over") end
    if over or not untilPlayEnds then host.engine.Application.Quit() end
    return
  end
  -- Ask again every half second: a request without a ready video only loads one.
  sinceAsk = sinceAsk + dt
  if cm.initAdCallback and sinceAsk >= 0.5 then
    sinceAsk = 0
    cm:LoadAD("gold")
  end
end

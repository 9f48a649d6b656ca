-- Starts a package download whose outcome the Android side reports through AndroidSDKListener; the
-- runner injects that report (--send-message AndroidSDKListener:DownloadGameCallback:CODE).
local G = host.GameChannel
local cm = G.ChannelManager.Instance
cm:Init(G.ChannelType.NativeLocal)
local outcome
cm:StartDownloadGame("http://127.0.0.1/app.apk", function() outcome = "succeeded" end,
                     function() outcome = "failed" end, function(p) print("progress " .. p) end, "app.apk")
function Update()
  if outcome then
    print("download " .. outcome)
    host.engine.Application.Quit()
  end
end

-- Game entry of the demo game.
GameMain = {}

function GameMain.Start()
  print("GameMain.Start: welcome to Veldrin")
end

function GameMain.OnLevelWasLoaded()
end

function GameMain.OnApplicationQuit()
end

return GameMain

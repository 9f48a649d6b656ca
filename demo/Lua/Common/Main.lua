-- Common entry of the demo game: the global frame functions the host pumps every frame.
local frame_count = 0

function Update(deltaTime, unscaledDeltaTime)
  frame_count = frame_count + 1
  if GameMain and GameMain.Update then
    GameMain.Update(deltaTime)
  end
end

function LateUpdate()
end

function FixedUpdate(fixedDeltaTime)
end

-- The game's scripts run in Lua 5.4 with the host API as a read-only global (doc/script-api.luacheck.lua,
-- written by scripts/update-script-api.sh); check a folder with `luacheck demo/Lua`.
stds.veldrin = dofile("doc/script-api.luacheck.lua")
std = "lua54+veldrin"
-- The entry points the host reads from the scripts' globals.
globals = { "Update", "LateUpdate", "FixedUpdate", "GameMain", "HotfixMain" }
-- The host calls the frame functions and handlers with arguments a script may leave unused.
unused_args = false

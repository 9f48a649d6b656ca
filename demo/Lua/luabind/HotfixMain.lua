-- Hot-fix entry of the demo game (module "luabind.HotfixMain"): the launcher starts it after the common
-- entry, and stops it before the Lua environment restarts. The demo ships no fixes.
HotfixMain = {}

function HotfixMain.Start()
end

function HotfixMain.Stop()
end

return HotfixMain

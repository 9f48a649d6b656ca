#!/usr/bin/env bash
# The host API standard catches what plain luacheck cannot: a copy of a demo script with a misspelt
# host member (in a folder whose name has spaces, '#', '%' and non-ASCII letters) is reported with the
# standard and not without it, while the project's own scripts pass with it.
# Usage: script_check.sh SOURCE_DIR
set -euo pipefail
src=$1
command -v luacheck >/dev/null || { echo "luacheck is missing (scripts/install-deps.sh installs lua-check)"; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
dir="$tmp/game scripts #1 %20 ütf"
mkdir -p "$dir"
sed 's/host\.AssetBundles\.AssetBundleManager\.Instance$/host.AssetBundles.AssetBundleManager.Instanse/' \
  "$src/demo/Lua/GameMain.lua" >"$dir/GameMain.lua"
grep -q 'AssetBundleManager.Instanse' "$dir/GameMain.lua" || { echo "the planted misspelling did not take"; exit 1; }
cat >"$dir/.luacheckrc" <<RC
stds.veldrin = dofile("$src/doc/script-api.luacheck.lua")
std = "lua54+veldrin"
globals = { "GameMain" }
RC

with=$(cd "$dir" && luacheck --no-color GameMain.lua || true)
grep -q "accessing undefined field 'AssetBundles.AssetBundleManager.Instanse' of global 'host'" <<<"$with" ||
  { echo "with the standard the misspelling went unreported:"; echo "$with"; exit 1; }
without=$(cd "$dir" && luacheck GameMain.lua --no-color --no-config --std lua54 --read-globals host --globals GameMain || true)
grep -q "^Checking GameMain.lua" <<<"$without" || { echo "plain luacheck did not run:"; echo "$without"; exit 1; }
if grep -q "Instanse" <<<"$without"; then echo "plain luacheck reported it too:"; echo "$without"; exit 1; fi

# The project's scripts pass with the standard (.luacheckrc at the top of the tree).
cd "$src"
luacheck --no-color -q demo/Lua demo/update-1.0.1/Lua scripts/*.lua $(find tests -name '*.lua')

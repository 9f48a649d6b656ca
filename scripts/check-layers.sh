#!/usr/bin/env bash
# Include layering. Every source file under engine/, luabind/, framework/ and tools/ belongs to a room
# (engine; luabind; framework/<Room>; tools/<tool>), and may include its own room and the rooms its line
# below lists, nothing else. Arrows point down: tools -> framework -> luabind -> engine; inside
# framework, Common is the floor and Launch the top. A room's script registration header
# (<Room>/<Name>Lua.h) is included only by its own <Name>Lua.cpp and by the export registry, which stands
# in Launch because it includes every exporting room; the table holds for every include, that one too.
# Prints each include against the table and fails when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."

lower="framework/Common luabind engine"
declare -A allow=(
  [engine]=""
  [luabind]="engine"
  [framework/Common]="luabind engine"
  [framework/AssetBundles]="$lower"
  [framework/Battle]="$lower"
  [framework/Lua]="framework/AssetBundles $lower"
  [framework/Networks]="framework/Lua $lower"
  [framework/GameChannel]="framework/Lua $lower"
  [framework/UI]="framework/Lua $lower"
  [framework/Update]="framework/AssetBundles framework/GameChannel framework/Lua framework/UI $lower"
  [framework/Launch]="framework/AssetBundles framework/Battle framework/GameChannel framework/Lua framework/Networks framework/UI framework/Update $lower"
  [tools]="framework luabind engine"
)

# The room of a path, into $room: engine, luabind, framework/<Room>, tools/<tool>, or empty.
room_of() {
  room=""
  case "$1" in
    engine/*) room=engine ;;
    luabind/*) room=luabind ;;
    framework/*/* | tools/*/*)
      local top=${1%%/*} rest=${1#*/}
      room=$top/${rest%%/*}
      ;;
  esac
}

may_include() {  # file room, included room
  local from=$1 to=$2 key=$1 r
  [[ "$from" == "$to" ]] && return 0
  [[ "$from" == tools/* ]] && key=tools
  [[ -v allow[$key] ]] || return 1
  for r in ${allow[$key]}; do
    [[ "$to" == "$r" || "$to" == "$r"/* ]] && return 0
  done
  return 1
}

registry=framework/Launch/LuaExports.cpp
bad=0
include_re='^[[:space:]]*#[[:space:]]*include[[:space:]]+"([^"]+)"'
while IFS= read -r line; do
  file=${line%%:*}
  rest=${line#*:}
  rest=${rest#*:}
  [[ "$rest" =~ $include_re ]] || continue
  inc=${BASH_REMATCH[1]}
  room_of "$inc"
  to=$room
  [[ -z "$to" ]] && continue
  room_of "$file"
  from=$room
  if [[ "$inc" =~ ^framework/.*Lua\.h$ && "$file" != "$registry" && "$file" != "${inc%.h}.cpp" ]]; then
    echo "$file: includes $inc: a registration header is included only by $registry and its own .cpp"
    bad=1
  fi
  if ! may_include "$from" "$to"; then
    key=$from
    [[ "$from" == tools/* ]] && key=tools
    echo "$file: includes $inc: $from may include only ${allow[$key]:-its own room}"
    bad=1
  fi
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"' engine luabind framework tools --include='*.h' --include='*.cpp')

if [[ $bad -ne 0 ]]; then
  echo "check-layers: includes against the layering table (scripts/check-layers.sh)" >&2
  exit 1
fi
echo "check-layers: every include follows the layering table"

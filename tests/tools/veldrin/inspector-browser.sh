#!/usr/bin/env bash
# The inspector page in a real browser: headless chromium opens it three times while the client updates
# from 1.0.0 to 1.0.1 over a slow link and then plays, and each look must show the bundle table, the
# download bar (during the update) and the frame plot; the bar and the plot change between the two
# looks during the update, the bundle table between the update and the game. Costs about 25 s, most of
# it waiting on the client's own slow run; chromium starts three times (about 2 s each).
# Usage: inspector-browser.sh VELDRIN VELDRIN_PACK VELDRIN_SERVE SOURCE_DIR [SCREENSHOT.png]
# Exits 77 (skipped) with a message where chromium is missing or cannot start.
set -euo pipefail
veldrin=$1 pack=$2 serve=$3 src=$4 shot=${5:-}

browser=$(command -v chromium || command -v chromium-browser || true)
if [ -z "$browser" ]; then
  echo "SKIP: no chromium (scripts/install-deps.sh installs the package chromium)"
  exit 77
fi
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

flags=(--headless --disable-gpu --disable-quic --no-first-run --disable-background-networking
  --disable-component-update --disable-sync --disable-dev-shm-usage)
[ "$(id -u)" -eq 0 ] && flags+=(--no-sandbox)
look=0
# One look: a fresh profile, the page given two seconds of its own time to fetch and draw.
chrome() {
  look=$((look + 1))
  timeout 60 "$browser" "${flags[@]}" --user-data-dir="$work/profile-$look" "$@" 2>>"$work/chromium.err"
}
if ! chrome --dump-dom "data:text/html,<p>up</p>" | grep -q "<p>up</p>"; then
  echo "SKIP: chromium cannot start here:"
  tail -5 "$work/chromium.err"
  exit 77
fi

# 1.0.0 is the client's package, 1.0.1 (the demo with its update laid over it) the server's.
mkdir -p "$work/source-1.0.1"
"$pack" --source "$src/demo" --out "$work/res/AssetBundles" --res-version 1.0.0 >/dev/null
cp -r "$src/demo/." "$work/source-1.0.1/"
cp -r "$src/demo/update-1.0.1/." "$work/source-1.0.1/"
"$pack" --source "$work/source-1.0.1" --out "$work/server/AssetBundles" --res-version 1.0.1 >/dev/null

# Half a KiB a second: the script bundle alone takes some fourteen seconds, so the update can be looked
# at twice however slowly chromium starts.
"$serve" --root "$work/server" --port 0 --game-port 0 --platform-port 0 --auto-approve --quiet \
  --kib-per-second 0.5 >"$work/serve.out" 2>&1 &
pids+=($!)
wait_for() {  # FILE PATTERN: up to 30 s for the pattern to appear in the file
  for _ in $(seq 300); do
    grep -q "$2" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "FAIL: no '$2' in $1:" >&2
  cat "$1" >&2
  return 1
}
wait_for "$work/serve.out" "platform services"
center=$(sed -n 's|^veldrin-serve: serving .* on \(http://127\.0\.0\.1:[0-9]*/\)$|\1|p' "$work/serve.out")
platform=$(sed -n 's|^veldrin-serve: platform services on \(http://127\.0\.0\.1:[0-9]*/\)$|\1|p' "$work/serve.out")

"$veldrin" run --streaming-assets "$work/res" --persistent "$work/persistent #1 ü" --center-url "$center" \
  --platform-url "$platform" --non-interactive --rate 10 --inspect 0 >"$work/run.out" 2>&1 &
pids+=($!)
wait_for "$work/run.out" "^inspector: http"
url=$(sed -n 's|^inspector: \(http://127\.0\.0\.1:[0-9]*/\)$|\1|p' "$work/run.out")

state() { curl -sf --max-time 5 "${url}state.json" || true; }
# Waits (up to 30 s) until the state matches the pattern.
wait_state() {
  for _ in $(seq 150); do
    state | grep -q "$1" && return 0
    sleep 0.2
  done
  echo "FAIL: the state never matched $1; the run printed:" >&2
  cat "$work/run.out" >&2
  return 1
}

dom() { chrome --virtual-time-budget=2000 --dump-dom "$url"; }
fraction() { sed -n 's|.*id="download" data-fraction="\([^"]*\)".*|\1|p' <<<"$1"; }
points() { sed -n 's|.*id="frame-plot"[^>]*><polyline points="\([^"]*\)".*|\1|p' <<<"$1"; }
bundles() { grep -o '<table id="bundles">.*' <<<"$1" | sed 's|</table>.*||'; }
check() {  # NAME DOM: the three parts are drawn
  local b
  b=$(bundles "$2")
  [[ "$b" == *"<td>lua.assetbundle</td>"* ]] || { echo "FAIL: $1: no bundle table with lua.assetbundle: $b" >&2; exit 1; }
  [ -n "$(points "$2")" ] || { echo "FAIL: $1: no frame plot" >&2; exit 1; }
}

wait_state '"download":{"fraction":0\.[0-9]'
first=$(dom)
if [ -n "$shot" ]; then
  chrome --virtual-time-budget=2000 --window-size=1400,1000 --hide-scrollbars --screenshot="$shot" "$url" >/dev/null
  echo "screenshot: $shot"
fi
second=$(dom)
for name in first second; do check "$name look" "${!name}"; done
f1=$(fraction "$first") f2=$(fraction "$second")
[ -n "$f1" ] && [ -n "$f2" ] || { echo "FAIL: no download bar during the update ('$f1', '$f2')" >&2; exit 1; }
[ "$f1" != "$f2" ] || { echo "FAIL: the download bar stood at $f1 in both looks" >&2; exit 1; }
[ "$(points "$first")" != "$(points "$second")" ] || { echo "FAIL: the frame plot did not change" >&2; exit 1; }
grep -q 'id="bar-fill" style="width: [0-9.]*%' <<<"$second" || { echo "FAIL: the bar is not drawn" >&2; exit 1; }

# Once the game plays (120 frames, twelve seconds at this rate; its socket client shows), the bundles the
# update used are gone from the table.
wait_state '"sockets":\[{'
third=$(dom)
check "game look" "$third"
[ "$(bundles "$first")" != "$(bundles "$third")" ] || { echo "FAIL: the bundle table did not change" >&2; exit 1; }
echo "inspector page: bar $f1 -> $f2, the frame plot moved, the bundle table changed after the update"

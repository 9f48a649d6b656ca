#!/usr/bin/env bash
# Sets up a fresh machine as needed, builds the tools, starts veldrin-serve (update query, resources,
# platform services, game server) on free loopback ports over an empty folder of releases, publishes
# the demo's resource version 1.0.0 and then 1.0.1 (demo/ with demo/update-1.0.1/ laid over it) into it
# with veldrin-pack --release (each prints its table of what a player on an earlier release downloads),
# takes 1.0.0 as the client's package, and runs the client twice on a fresh persistent folder: the first
# run updates to 1.0.1, logs in and plays; the second finds nothing to update. The server stops when the
# script ends. Extra arguments go to both runs of `veldrin run` (later ones win, e.g. --rate 0, or
# --non-interactive in scripts). Pictures (SVG) of the launch screen and of a notice over it go to
# build/default/demo/launch.svg and notice.svg, what each run ends on to first-end.svg and second-end.svg.
# `--inspect PORT` serves the live inspector of both runs at http://127.0.0.1:PORT/ and has the server
# send 2 KiB/s, so the update lasts a few seconds.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target veldrin veldrin-pack veldrin-serve
bin=build/default/tools
out=build/default/demo
rm -rf "$out"
mkdir -p "$out/source-1.0.1" "$out/releases" "$out/res"
cp -r demo/. "$out/source-1.0.1/"
cp -r demo/update-1.0.1/. "$out/source-1.0.1/"

# With --inspect PORT the live inspector serves both runs at that address, one after the other, and the
# server sends at a slow link's pace so the update can be watched.
inspect=""
prev=""
for arg in "$@"; do
  [ "$prev" = "--inspect" ] && inspect=$arg
  case "$arg" in --inspect=*) inspect=${arg#--inspect=} ;; esac
  prev=$arg
done
slow=()
[ -n "$inspect" ] && slow=(--kib-per-second 2)

# The server runs first: the releases name its address, and it offers the newest one at each query.
"$bin/veldrin-serve/veldrin-serve" --releases "$out/releases" --port 0 --game-port 0 --platform-port 0 \
  --auto-approve --quiet "${slow[@]}" >"$out/serve.out" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  grep -q "platform services" "$out/serve.out" 2>/dev/null && break
  sleep 0.1
done
cat "$out/serve.out"
center=$(sed -n 's|^veldrin-serve: serving .* on \(http://127\.0\.0\.1:[0-9]*/\)$|\1|p' "$out/serve.out")
platform=$(sed -n 's|^veldrin-serve: platform services on \(http://127\.0\.0\.1:[0-9]*/\)$|\1|p' "$out/serve.out")
[ -n "$center" ] || { echo "run-demo: veldrin-serve did not start" >&2; exit 1; }

"$bin/veldrin-pack/veldrin-pack" --source demo --release "$out/releases" --res-version 1.0.0 --base-url "$center"
cp -r "$out/releases/1.0.0" "$out/res/AssetBundles"  # the client's package
"$bin/veldrin-pack/veldrin-pack" --source "$out/source-1.0.1" --release "$out/releases" --res-version 1.0.1 \
  --base-url "$center"
"$bin/veldrin/veldrin" exec --rate 60 --max-frames 600 --streaming-assets "$out/res" scripts/snapshot-screens.lua "$out"

if [ -n "$inspect" ]; then
  if [ "$inspect" = 0 ]; then
    echo "run-demo: each run prints its inspector's address (--inspect 0: a free port per run)"
  else
    echo "run-demo: inspector at http://127.0.0.1:$inspect/ (open it now; it follows both runs)"
  fi
  if [ -t 0 ] && [[ " $* " != *" --non-interactive "* ]]; then
    read -r -p "run-demo: press Enter to start the runs " _
  fi
fi
for run in first second; do
  echo "== $run run"
  build/default/tools/veldrin/veldrin run --streaming-assets "$out/res" --persistent "$out/persistent" \
    --center-url "$center" --platform-url "$platform" --snapshot "$out/$run-end.svg" "$@"
done

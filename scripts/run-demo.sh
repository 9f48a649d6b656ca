#!/usr/bin/env bash
# Sets up a fresh machine as needed, builds the client and the bundle builder, packs the bundled demo
# into a resource version and runs the client on it. Extra arguments go to `veldrin run` (later ones
# win, e.g. --frames 600 --rate 60).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target veldrin veldrin-pack
res=build/default/demo-res
rm -rf "$res"
build/default/tools/veldrin-pack/veldrin-pack --source demo --out "$res/AssetBundles"
mkdir -p build/default/demo-persistent
exec build/default/tools/veldrin/veldrin run --streaming-assets "$res" --persistent build/default/demo-persistent \
  --frames 3000 "$@"

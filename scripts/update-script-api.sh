#!/usr/bin/env bash
# Writes the script API reference (doc/script-api.md) and the luacheck standard
# (doc/script-api.luacheck.lua) from the exported types, with the veldrin runner of $BUILD_DIR
# (default build/default). With --check it writes nothing and fails when either committed file differs
# from what the runner prints, naming the command that brings them up to date.
set -euo pipefail
cd "$(dirname "$0")/.."
veldrin="${BUILD_DIR:-build/default}/tools/veldrin/veldrin"
[ -x "$veldrin" ] || { echo "update-script-api: $veldrin is not built (cmake --build --preset default)" >&2; exit 1; }

declare -A outputs=([markdown]=doc/script-api.md [luacheck]=doc/script-api.luacheck.lua)
status=0
for format in markdown luacheck; do
  file="${outputs[$format]}"
  tmp="$(mktemp)"
  "$veldrin" exec --api --format "$format" >"$tmp"
  if [ "${1:-}" = "--check" ]; then
    if ! cmp -s "$tmp" "$file"; then
      echo "update-script-api: $file differs from the exported types:" >&2
      diff -u "$file" "$tmp" | head -40 >&2 || true
      status=1
    fi
    rm -f "$tmp"
  else
    mv "$tmp" "$file"
  fi
done
if [ $status -ne 0 ]; then
  echo "update-script-api: the exports changed; run scripts/update-script-api.sh and commit doc/script-api.*" >&2
fi
exit $status

#!/usr/bin/env bash
# Sets up a fresh machine as needed, builds the client and runs it on the bundled demo.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target veldrin
exec build/default/tools/veldrin/veldrin "$@"

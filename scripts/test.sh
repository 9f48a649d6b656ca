#!/usr/bin/env bash
# Sets up a fresh machine as needed, builds the default preset and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset default ${VELDRIN_CMAKE_ARGS:-} >/dev/null
cmake --build --preset default
ctest --preset default "$@"

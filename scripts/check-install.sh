#!/usr/bin/env bash
# Installs the default build into a temporary prefix and builds a consumer project against it.
set -euo pipefail
cd "$(dirname "$0")/.."
prefix=$(mktemp -d)
cmake --install build/default --prefix "$prefix" >/dev/null
cmake -S tests/consumer -B "$prefix/consumer-build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$prefix/consumer-build" >/dev/null
"$prefix/consumer-build/consumer"
rm -rf "$prefix"

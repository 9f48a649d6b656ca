#!/usr/bin/env bash
# Builds every libFuzzer target with clang and runs each for a short, fixed time.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-20}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
shopt -s nullglob
[ -d build/fuzz/fuzz ] || { echo "fuzz: no targets"; exit 0; }
for target in $(find build/fuzz/fuzz -maxdepth 3 -type f -executable -name 'fuzz_*' | sort); do
  name=$(basename "$target")
  corpus=fuzz/corpus/${name#fuzz_}
  work=$(mktemp -d)
  [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/
  echo "fuzz: $name for ${seconds}s"
  "$target" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=0 "$work" 2>&1 | tail -n 2
  rm -rf "$work"
done

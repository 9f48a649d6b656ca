#!/usr/bin/env bash
# Builds every libFuzzer target with clang and runs each for a short, fixed time. Any finding or
# sanitizer report fails the smoke, and its report is printed whole.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-20}
cmake --preset fuzz ${VELDRIN_CMAKE_ARGS:-} >/dev/null
cmake --build --preset fuzz
shopt -s nullglob
[ -d build/fuzz/fuzz ] || { echo "fuzz: no targets"; exit 0; }
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1}
# UBSan options (halt on the first report, the suppressions) are built into the targets.
failed=0
for target in $(find build/fuzz/fuzz -maxdepth 3 -type f -executable -name 'fuzz_*' | sort); do
  name=$(basename "$target")
  corpus=fuzz/corpus/${name#fuzz_}
  work=$(mktemp -d)
  log=$(mktemp)
  [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/
  echo "fuzz: $name for ${seconds}s"
  status=0
  "$target" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=0 -artifact_prefix="$work/" \
    "$work" >"$log" 2>&1 || status=$?
  if [ "$status" -ne 0 ] || grep -qE 'runtime error:|ERROR: [A-Za-z]*Sanitizer|SUMMARY: ' "$log"; then
    echo "fuzz: $name FAILED (status $status):"
    cat "$log"
    failed=1
  else
    tail -n 1 "$log"
  fi
  rm -rf "$work" "$log"
done
exit "$failed"

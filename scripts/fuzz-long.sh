#!/usr/bin/env bash
# scripts/fuzz-long.sh [SECONDS]: runs every libFuzzer target for SECONDS (default 300), two at a time,
# each from its seed corpus, and prints per target the executions, the coverage (edges and features),
# the corpus size and the findings (crash, leak, time-out or out-of-memory inputs). Every sanitizer
# report ends its target (UBSan included) and counts as a finding. Logs, corpora and findings stay
# under build/fuzz/long/<target>/. Status 1 when any target found something.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-300}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz >/dev/null
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1}
# UBSan options (halt on the first report, the suppressions) are built into the targets.
out=build/fuzz/long
rm -rf "$out"
mkdir -p "$out"

run() {
  local target=$1 name dir
  name=$(basename "$target")
  dir=$out/$name
  mkdir -p "$dir/corpus" "$dir/findings"
  [ -d "fuzz/corpus/${name#fuzz_}" ] && cp -r "fuzz/corpus/${name#fuzz_}"/. "$dir/corpus"/
  "$target" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$dir/findings/" "$dir/corpus" >"$dir/log" 2>&1 || echo $? >"$dir/status"
}

targets=$(find build/fuzz/fuzz -maxdepth 3 -type f -executable -name 'fuzz_*' | sort)
echo "fuzz-long: $(echo "$targets" | wc -w) targets, ${seconds}s each, two at a time"
running=0
for target in $targets; do
  run "$target" &
  running=$((running + 1))
  if [ "$running" -ge 2 ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait || true

found=0
printf '%-22s %14s %8s %8s %8s %9s\n' target executions edges features corpus findings
for target in $targets; do
  name=$(basename "$target")
  dir=$out/$name
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log" | tail -n 1)
  last=$(grep -E '^#[0-9]+' "$dir/log" | tail -n 1)
  edges=$(echo "$last" | sed -n 's/.* cov: \([0-9]*\).*/\1/p')
  features=$(echo "$last" | sed -n 's/.* ft: \([0-9]*\).*/\1/p')
  corpus=$(find "$dir/corpus" -type f | wc -l)
  findings=$(find "$dir/findings" -type f | wc -l)
  if grep -qE 'runtime error:|ERROR: [A-Za-z]*Sanitizer' "$dir/log" && [ "$findings" -eq 0 ]; then findings=1; fi
  [ "$findings" -gt 0 ] && found=1
  printf '%-22s %14s %8s %8s %8s %9s\n' "$name" "${execs:-?}" "${edges:-?}" "${features:-?}" "$corpus" "$findings"
done
for dir in "$out"/*/; do
  if [ -n "$(ls -A "$dir/findings")" ]; then
    echo "== findings of $(basename "$dir"):"
    ls "$dir/findings"
    grep -E -m 3 -A 8 'runtime error:|ERROR: [A-Za-z]*Sanitizer|SUMMARY:' "$dir/log" || true
  fi
done
exit "$found"

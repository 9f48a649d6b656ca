#!/usr/bin/env bash
# clang-tidy with the tree's .clang-tidy over the project's own sources (engine, luabind, framework,
# tools), on the compile commands of the default preset (configured here if missing). Prints every
# finding and fails on one. Extra arguments name the files to check instead of all.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -f build/default/compile_commands.json ] || cmake --preset default ${VELDRIN_CMAKE_ARGS:-} >/dev/null
if [ $# -gt 0 ]; then files=("$@"); else mapfile -t files < <(git ls-files 'engine/*.cpp' 'luabind/*.cpp' 'framework/*.cpp' 'tools/*.cpp'); fi
printf '%s\n' "${files[@]}" | xargs -P "$(nproc)" -n 8 clang-tidy --quiet --extra-arg=-Wno-sign-conversion -p build/default 2>/dev/null >build/default/tidy.out || true
if grep -q 'error:\|warning:' build/default/tidy.out; then
  grep -A3 'error:\|warning:' build/default/tidy.out
  echo "tidy: findings above (.clang-tidy names what is left out and why)" >&2
  exit 1
fi
echo "tidy: ${#files[@]} files, no findings"

#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs the shortcut reader's target
# for SECONDS (default 60) from its seeds, under AddressSanitizer and
# UndefinedBehaviorSanitizer. New inputs go to a scratch corpus, so the
# seeds in the tree stay as they are.
#   scripts/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
jobs=$(nproc 2>/dev/null || echo 2)

echo "==> building the fuzz target with clang (build-fuzz/)" >&2
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DZV_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZV_WERROR="${ZV_WERROR:-OFF}" >/dev/null
cmake --build build-fuzz -j "$jobs" >/dev/null

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
echo "==> fuzzing the shortcut reader for ${seconds} s" >&2
build-fuzz/fuzz/lnk_fuzz -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 "$scratch" fuzz/corpus/lnk 2>"$scratch.log" || {
  tail -60 "$scratch.log" >&2
  rm -f "$scratch.log"
  exit 1
}
grep -E "^stat::number_of_executed_units|^Done" "$scratch.log" >&2 || true
rm -f "$scratch.log"

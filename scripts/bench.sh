#!/usr/bin/env bash
# Builds the release preset and runs every benchmark (or those named).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
ensure_packages $BENCH_PACKAGES
cmake --preset release >/dev/null
cmake --build --preset release
for b in build/release/bench/bench_*; do
    [ $# -eq 0 ] || [[ " $* " == *" $(basename "$b" | sed 's/^bench_//') "* ]] || continue
    echo "== $(basename "$b")"
    "$b"
done

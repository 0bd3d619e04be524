#!/usr/bin/env bash
# Builds the release preset and runs every benchmark (or those named); options
# (--benchmark_filter=..., --benchmark_color=false, ...) go to each program.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
build_preset release $BENCH_PACKAGES
names=() opts=()
for a in "$@"; do
    if [[ $a == -* ]]; then opts+=("$a"); else names+=("$a"); fi
done
for b in build/release/bench/bench_*; do
    [ ${#names[@]} -eq 0 ] || [[ " ${names[*]} " == *" $(basename "$b" | sed 's/^bench_//') "* ]] || continue
    echo "== $(basename "$b")"
    "$b" ${opts[@]+"${opts[@]}"}
done

#!/usr/bin/env bash
# Builds the libFuzzer targets with clang 14 and fuzzes one of them:
#   scripts/fuzz.sh <target> [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
build_preset fuzz $FUZZ_PACKAGES libgtest-dev
t=${1:?name a fuzz target}
secs=${2:-300}
work=build/fuzz/work/$t
mkdir -p "$work"
. scripts/fuzzenv.sh
build/fuzz/fuzz/fuzz_$t -max_total_time="$secs" "$work" "fuzz/corpus/$t"

#!/usr/bin/env bash
# Builds the sound tests with ThreadSanitizer (preset "tsan", build/tsan) and
# runs them; any race report fails the run. Arguments go to the test program
# (--gtest_filter=...).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
build_preset tsan $BUILD_PACKAGES libgtest-dev
mkdir -p build/tsan/xdg-data
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy XDG_DATA_HOME="$PWD/build/tsan/xdg-data" \
    TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1${TSAN_OPTIONS:+ $TSAN_OPTIONS}" \
    build/tsan/tests/test_sound "$@"

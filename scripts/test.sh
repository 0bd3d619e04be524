#!/usr/bin/env bash
# Installs what the build and the tests need (on Debian 12), then configures,
# builds and runs every test under ASan and UBSan. Quick when nothing changed.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
build_preset test $TEST_PACKAGES
ctest --preset test -j"$(nproc)" "$@"

#!/usr/bin/env bash
# Every fuzz target must build as the fuzz preset builds it (clang 14, its
# warnings errors), or scripts/fuzz.sh runs none of them: the test build
# compiles the targets with g++ only. Builds the preset's fuzz targets in
# build/fuzz, where scripts/fuzz.sh finds them, through ccache when there is
# one. Argument: the jobs to build with (default 4).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
command -v clang++-14 >/dev/null || { echo "clang++-14 is needed (scripts/test.sh installs it)" >&2; exit 1; }
if command -v ccache >/dev/null; then
    # The cache lies in the build tree unless the caller names one, so a
    # test run leaves nothing in the user's home.
    export CCACHE_DIR=${CCACHE_DIR:-$root/build/ccache}
    export CMAKE_C_COMPILER_LAUNCHER=${CMAKE_C_COMPILER_LAUNCHER:-ccache}
    export CMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER:-ccache}
fi
cd "$root"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target fuzz_targets -j "${1:-4}"

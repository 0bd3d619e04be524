#!/usr/bin/env bash
# The installation CD's programs (setup, uninst.exe and the game, which
# content/make_cd.py copies from the play preset's build) hold no path of
# the machine they were built on: neither the source folder nor the build
# folder is in their bytes (the preset maps both away from __FILE__ and
# whatever else the compiler records), and they name no library search path
# (RPATH or RUNPATH). Builds them as scripts/play.sh does, in build/play,
# through the caller's compiler launcher, else through ccache when there is
# one. Argument: the jobs to build with (default 4).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
if [ -z "${CMAKE_CXX_COMPILER_LAUNCHER:-}" ] && command -v ccache >/dev/null; then
    # The cache lies in the build tree unless the caller names one, so a
    # test run leaves nothing in the user's home.
    export CCACHE_DIR=${CCACHE_DIR:-$root/build/ccache}
    export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
fi
cd "$root"
cmake --preset play >/dev/null
cmake --build --preset play -j "${1:-4}" >/dev/null
# The folders as given and with their links resolved.
folders=("$root" "$(pwd -P)" "$root/build/play" "$(cd build/play && pwd -P)")
patterns=()
for f in "${folders[@]}"; do
    patterns+=(-e "$f")
done
status=0
for prog in setup uninstaller game; do
    bin=build/play/apps/$prog
    found=$(strings -a "$bin" | grep -F "${patterns[@]}" | sort -u || true)
    if [ -n "$found" ]; then
        echo "$bin holds $(echo "$found" | wc -l) paths of this machine, such as:" >&2
        echo "$found" | head -10 >&2
        status=1
    fi
    if readelf -d "$bin" | grep -E 'RPATH|RUNPATH' >&2; then
        echo "$bin names a library search path" >&2
        status=1
    fi
done
[ $status -ne 0 ] || echo "setup, uninstaller and game hold no path of $root"
exit $status

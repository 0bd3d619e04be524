#!/usr/bin/env bash
# Starts the sample game. Installs what the build and the content need (on
# Debian 12), builds the game, the project builder and the installer's
# programs (preset "play"), assembles the installation in
# build/play/Marbleby (and its installation CD in build/play/Marbleby-cd)
# and starts the game there, full screen in its virtual 640 x 480 mode (PLAT_WINDOWED=1 keeps a
# window). Quick when nothing changed. Its arguments go to the game, so
# `scripts/play.sh -tool` opens the sample in the authoring tool.
#
# Its steps, for other scripts and tests:
#   scripts/play.sh assemble BUILD INSTALL   # fills INSTALL (and INSTALL-cd, while INSTALL plays the sample) from BUILD
#   scripts/play.sh start INSTALL [ARGS]     # starts INSTALL/game with ARGS
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

assemble() {
    python3 "$root/content/assemble.py" "$1" "$2"
}

start() {
    local install=$1
    shift
    cd "$install"
    exec ./game "$@"
}

case "${1:-}" in
assemble)
    [ $# -eq 3 ] || { echo "usage: $0 assemble BUILD INSTALL" >&2; exit 2; }
    assemble "$2" "$3"
    ;;
start)
    [ $# -ge 2 ] || { echo "usage: $0 start INSTALL [ARGS]" >&2; exit 2; }
    shift
    start "$@"
    ;;
*)
    cd "$root"
    . scripts/deps.sh
    ensure_packages $BUILD_PACKAGES $CONTENT_PACKAGES
    cmake --preset play >/dev/null
    cmake --build --preset play
    assemble build/play build/play/Marbleby
    start build/play/Marbleby "$@"
    ;;
esac

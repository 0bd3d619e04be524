# Debian packages the build and the tests need, a function that installs the
# missing ones (apt-get as root or through sudo; otherwise it names them and
# stops) and one that builds a preset with them. Sourced by the scripts in
# this folder.
BUILD_PACKAGES="cmake ninja-build g++ pkg-config libsdl2-dev libx11-dev libxext-dev libcups2-dev"
# What the content build (content/assemble.py) runs: the installation CD's
# screens are drawn by ImageMagick in DejaVu Sans.
CONTENT_PACKAGES="python3 imagemagick fonts-dejavu-core espeak-ng"
TEST_PACKAGES="$BUILD_PACKAGES $CONTENT_PACKAGES libgtest-dev xvfb openbox xdotool x11-utils sox poppler-utils desktop-file-utils cups-ipp-utils dbus clang-14 libclang-rt-14-dev"
BENCH_PACKAGES="$BUILD_PACKAGES libbenchmark-dev zlib1g-dev libavcodec-dev liblua5.4-dev libjpeg62-turbo-dev"
FUZZ_PACKAGES="$BUILD_PACKAGES clang-14 libclang-rt-14-dev"

ensure_packages() {
    local missing=()
    for p in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$p")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=""
    if [ "$(id -u)" -ne 0 ]; then
        if command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
            sudo="sudo"
        else
            echo "Missing Debian packages: ${missing[*]}" >&2
            echo "Install them (apt-get install ${missing[*]}) or run this as root." >&2
            exit 1
        fi
    fi
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
}

# build_preset <preset> <packages...>: installs what is missing of the
# packages, configures the preset (quietly) and builds it.
build_preset() {
    local preset=$1
    shift
    ensure_packages "$@"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset"
}

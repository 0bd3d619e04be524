#!/usr/bin/env bash
# An undefined-behaviour report in a fuzz target built as the fuzz preset
# builds and run as scripts/fuzz.sh runs must stop libFuzzer and keep the
# input: a report that only prints is lost among millions of runs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
for tool in clang++-14 python3; do
    command -v "$tool" >/dev/null || { echo "$tool is needed (scripts/test.sh installs it)" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The preset's own compile and link flags.
flags() {
    python3 - "$root/CMakePresets.json" "$1" <<'PY'
import json, sys
preset = next(p for p in json.load(open(sys.argv[1]))["configurePresets"] if p["name"] == "fuzz")
print(preset["cacheVariables"][sys.argv[2]])
PY
}
read -r -a cxxflags <<< "$(flags CMAKE_CXX_FLAGS)"
read -r -a ldflags <<< "$(flags CMAKE_EXE_LINKER_FLAGS)"
cat > "$work/target.cpp" <<'CPP'
#include <climits>
#include <cstddef>
#include <cstdint>
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size >= 2 && data[0] == 'U' && data[1] == 'B') {
        volatile int x = INT_MAX;
        x = x + data[1];  // signed overflow
    }
    return 0;
}
CPP
clang++-14 "${cxxflags[@]}" -fsanitize=fuzzer "$work/target.cpp" "${ldflags[@]}" -o "$work/target" || {
    echo "clang 14 with libFuzzer is needed (scripts/test.sh installs it)" >&2
    exit 1
}
mkdir "$work/seeds"
printf UB > "$work/seeds/ub"
# As from a plain shell: the test run's own sanitizer options do not count.
unset UBSAN_OPTIONS ASAN_OPTIONS
. "$root/scripts/fuzzenv.sh"
if "$work/target" -runs=10 -artifact_prefix="$work/" "$work/seeds" > "$work/log" 2>&1; then
    cat "$work/log"
    echo "FAIL: libFuzzer went on after an undefined-behaviour report" >&2
    exit 1
fi
grep -q "runtime error" "$work/log" || { cat "$work/log"; echo "FAIL: no report" >&2; exit 1; }
ls "$work"/crash-* >/dev/null 2>&1 || { cat "$work/log"; echo "FAIL: the input was not kept" >&2; exit 1; }
echo "ok: the report stopped the run and the input was kept"

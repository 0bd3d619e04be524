# The sanitizer options of a fuzzing run, as in the test preset: every report
# is fatal, so that libFuzzer stops and keeps the input that made it.
# Sourced by fuzz.sh and by the test that checks the fuzz build stops.
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"

#!/usr/bin/env bash
# Runs one test program of the sanitizer build. When every test passed and only
# LeakSanitizer's own stop-the-world tracer crashed afterwards (a fault inside the
# sanitizer, not a leak), the program is run once more; any other failure stands.
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$@" 2>&1 | tee "$out"
rc=${PIPESTATUS[0]}
if [ "$rc" -ne 0 ] && grep -q '^Tracer caught signal' "$out" &&
   grep -q 'LeakSanitizer has encountered a fatal error' "$out" &&
   ! grep -q '^\[  FAILED  \]' "$out" && grep -q '^\[  PASSED  \]' "$out"; then
    echo "lsan_retry: the leak checker's tracer crashed after all tests passed; running once more"
    "$@"
    rc=$?
fi
exit "$rc"

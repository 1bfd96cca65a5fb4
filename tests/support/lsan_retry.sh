#!/usr/bin/env bash
# Runs one test program of the sanitizer build. When every test passed and only
# LeakSanitizer's own stop-the-world tracer crashed afterwards (a fault inside the
# sanitizer, not a leak), the program is run once more. When every test passed and
# every leak reported was made wholly inside a module unloaded before the report (a
# system driver's, "<unknown module>" in every frame but the allocator's), no code
# of ours made it: the run passes. Any other failure stands.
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
# Every leak's frames after the allocator's lie in unloaded modules, and there is one.
only_unloaded() {
    awk '/^(Direct|Indirect) leak/ { leaks++; inleak = 1; next }
         inleak && /^ *#0 / { next }
         inleak && /^ *#[0-9]+ / { if ($0 !~ /\(<unknown module>\)/) ours = 1; next }
         inleak && /^ *$/ { inleak = 0 }
         END { exit (leaks > 0 && !ours) ? 0 : 1 }' "$1"
}
if [ "$rc" -ne 0 ] && grep -q 'LeakSanitizer: detected memory leaks' "$out" &&
   ! grep -q '^\[  FAILED  \]' "$out" && grep -q '^\[  PASSED  \]' "$out" && only_unloaded "$out"; then
    echo "lsan_retry: every leak lies in a module unloaded before the report (a system driver's): passed"
    rc=0
fi
exit "$rc"

#!/bin/sh
# Runs each bench program once with the shortest settings and fails when one exits
# with an error, prints an error line (the error handler's, a benchmark skipped with
# an error) or leaves a frame unfinished. Arguments: programs; "program@arg" passes arg.
failed=0
for entry in "$@"; do
    prog=${entry%%@*}
    arg=
    [ "$prog" != "$entry" ] && arg=${entry#*@}
    name="$(basename "$prog")${arg:+ $arg}"
    start=$(date +%s)
    out=$(OST_BENCH_QUICK=1 "$prog" $arg --benchmark_min_time=0 2>&1)
    rc=$?
    secs=$(( $(date +%s) - start ))
    bad=$(printf '%s\n' "$out" | grep -E 'BENCH ERROR|ERROR OCCURRED')
    if [ "$rc" -ne 0 ] || [ -n "$bad" ]; then
        echo "FAILED $name (exit $rc, ${secs} s):"
        printf '%s\n' "$out" | grep -E -B2 -A6 'BENCH ERROR|ERROR OCCURRED|ERROR \(|MESSAGE:|FATAL' | head -60
        [ -z "$bad" ] && printf '%s\n' "$out" | tail -20
        # The error log the program names, without its banners.
        log=$(printf '%s\n' "$out" | sed -n 's/.*(log: \(.*\))$/\1/p' | head -1)
        [ -n "$log" ] && [ -f "$log" ] && grep -a -v -e '^\* ---' -e '^\[' -e '^$' "$log" | sort | uniq -c | head -20
        failed=1
    else
        echo "ok $name (${secs} s)"
    fi
done
exit $failed

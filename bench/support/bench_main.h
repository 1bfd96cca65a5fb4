// The benches' common start and end: the error handler writes into a folder of the
// program's own, and a run fails when anything reported an error or a frame handed to
// the rasteriser was never waited for (its figure would time the queue, not the frame).
#pragma once

// Opens the error handler (log files and stderr) in a fresh folder under the system's
// temporary folder. Call first in main.
void bench_Start(const char* argv0);
// Prints a "BENCH ERROR:" line for each fault found and returns 1 then (the logs kept);
// else removes the folder and returns rc.
int bench_End(int rc);
// True with OST_BENCH_QUICK=1 in the environment (the BenchHonesty run): the figures a
// program works out beside its benchmarks take one short round.
bool bench_Quick();
// bench_Start, the benchmarks named on the command line, bench_End.
int bench_Main(int argc, char** argv);

#define OST_BENCH_MAIN()                                                                                 \
    int main(int argc, char** argv) { return bench_Main(argc, argv); }                                  \
    static_assert(true)

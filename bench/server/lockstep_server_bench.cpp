// Eight machines, each its own process with the real command layer, through the real
// libserver.so (run by its hosting program): every machine puts 2000 commands of the
// lockstep suite's mixed stream at once while the server's clock runs; commands per
// second from the first step to the last machine's end, all digests equal; each own
// command's round trip (put to executed on its machine: median and 90th percentile),
// the hosting program's CPU share (the server's thread with its 15 ms nap between
// passes, and the host's connection) and the server process's highest resident memory
// against its goal.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/vfs.h"
#include "bench/support/bench_main.h"
#include "tests/support/lockstep.h"
#include "tests/support/proto_writer.h"
#include "tests/support/save_owners.h"
#include "world/cm_record.h"

namespace {

std::string g_dir;
int s_count;

std::vector<int32_t> town()
{
    return lks_StockedTownServerSetup(g_dir);
}

struct Run {
    double commands = 0, seconds = 0, cpu = 0, peak = 0;
    std::vector<double> latency;
};

// One game of eight machines with n commands each; "" when it ended equal, else why not.
std::string play(int n, bool oneAtATime, Run* run)
{
    g_dir = pw_TempFolder("lks_bench");
    LksGameOptions o;
    o.machines = 8;
    o.setup = town;
    o.script = [](int k, const std::vector<int32_t>& p) { return lks_ServerScript(k, p, s_count); };
    s_count = n;
    o.serverHost = SRV_HOST;
    o.serverLibrary = SRV_LIB;
    o.serverFolder = g_dir;
    o.gameMinutes = 8;
    o.pauseMicros = 0;
    o.timeoutSeconds = 120;
    o.oneAtATime = oneAtATime;
    const LksGameResult r = lks_PlayGame(o);
    run->commands += 8.0 * n;
    run->seconds += r.seconds;
    run->cpu += r.serverCpuSeconds;
    run->peak = std::max(run->peak, r.serverPeakMb);
    run->latency.insert(run->latency.end(), r.latencyMs.begin(), r.latencyMs.end());
    svt_Remove();
    vfs_exit(0);
    std::error_code ec;
    std::filesystem::remove_all(g_dir, ec);
    return lks_EndedEqual(r) ? std::string() : r.error + r.divergence;
}

void report(benchmark::State& state, Run& run)
{
    std::sort(run.latency.begin(), run.latency.end());
    auto at = [&](double q) {
        return run.latency.empty() ? 0.0 : run.latency[size_t(q * double(run.latency.size() - 1))];
    };
    state.counters["commands_per_s"] = run.seconds > 0 ? run.commands / run.seconds : 0;
    state.counters["latency_median_ms"] = at(0.5);
    state.counters["latency_p90_ms"] = at(0.9);
    state.counters["server_cpu_percent"] = run.seconds > 0 ? 100.0 * run.cpu / run.seconds : 0;
    state.counters["server_peak_MB"] = run.peak;
}

// Every machine puts its 2000 commands as fast as its loop goes: the throughput; the
// latency then holds each command's wait behind its machine's earlier ones.
void BM_EightMachinesThroughTheLibrary(benchmark::State& state)
{
    Run run;
    for (auto _ : state)
        if (const std::string why = play(2000, false, &run); !why.empty())
            state.SkipWithError(why.c_str());
    report(state, run);
    std::printf("server process, eight machines: highest resident memory %.1f MB (goal under 30 MB)\n", run.peak);
}

// Every machine puts one command at a time: the round trip alone (its floor is the
// server's passes, each after a nap of 15 ms).
void BM_EightMachinesRoundTrip(benchmark::State& state)
{
    Run run;
    for (auto _ : state)
        if (const std::string why = play(200, true, &run); !why.empty())
            state.SkipWithError(why.c_str());
    report(state, run);
}

}  // namespace

BENCHMARK(BM_EightMachinesThroughTheLibrary)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_EightMachinesRoundTrip)->Unit(benchmark::kSecond)->Iterations(1);
OST_BENCH_MAIN();

// Eight machines, each its own process with the real command layer, through the real
// libserver.so (run by its hosting program): every machine puts 2000 commands of the
// lockstep suite's mixed stream at once while the server's clock runs; commands per
// second from the first step to the last machine's end, all digests equal; and the server
// process's highest resident memory against its goal.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/vfs.h"
#include "tests/support/lockstep.h"
#include "tests/support/proto_writer.h"
#include "tests/support/save_owners.h"
#include "world/cm_record.h"

namespace {

std::string g_dir;

std::vector<int32_t> town()
{
    return lks_TownServerSetup(g_dir);
}


void BM_EightMachinesThroughTheLibrary(benchmark::State& state)
{
    double commands = 0, seconds = 0, peak = 0;
    for (auto _ : state) {
        g_dir = pw_TempFolder("lks_bench");
        LksGameOptions o;
        o.machines = 8;
        o.setup = town;
        o.script = [](int k, const std::vector<int32_t>& p) { return lks_ServerScript(k, p, 2000); };
        o.serverHost = SRV_HOST;
        o.serverLibrary = SRV_LIB;
        o.serverFolder = g_dir;
        o.gameMinutes = 8;
        o.pauseMicros = 0;
        o.timeoutSeconds = 120;
        const LksGameResult r = lks_PlayGame(o);
        if (!lks_EndedEqual(r))
            state.SkipWithError("the game did not end equal");
        commands += 8 * 2000;
        seconds += r.seconds;
        peak = std::max(peak, r.serverPeakMb);
        svt_Remove();
        vfs_exit(0);
        std::error_code ec;
        std::filesystem::remove_all(g_dir, ec);
    }
    state.counters["commands_per_s"] = seconds > 0 ? commands / seconds : 0;
    state.counters["server_peak_MB"] = peak;
    std::printf("server process, eight machines: highest resident memory %.1f MB (goal under 30 MB)\n", peak);
}

}  // namespace

BENCHMARK(BM_EightMachinesThroughTheLibrary)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_MAIN();

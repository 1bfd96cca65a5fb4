// The action events' per-step work: the clock pass over a full pool of 1024 due
// events, and the per-frame pass over 256 listed events.
#include <benchmark/benchmark.h>

#include <cstring>

#include "bench/support/bench_main.h"
#include "events/core/he_pool.h"
#include "world/gm_time.h"

namespace {

int64_t s_runs;

void allocNone(HeEvent*) {}
void runCount(HeEvent*) { ++s_runs; }

void fill(int n, uint8_t flags)
{
    he_FreeAll();
    he_RegisterType(40, allocNone, runCount);
    HeRequest r;
    std::memset(&r, 0, sizeof r);
    r.type = 40;
    r.personId = -1;
    r.flags = flags;
    for (int i = 0; i < n; ++i)
        he_Create(&r);
}

void BM_RunDueFullPool(benchmark::State& state)
{
    fill(HE_POOL, 0);
    Jetzt = GameTime{5, 12, 0, 0};
    s_runs = 0;
    for (auto _ : state)
        he_RunDue();
    state.counters["runs/pass"] = double(s_runs) / double(state.iterations());
    he_FreeAll();
}
BENCHMARK(BM_RunDueFullPool);

void BM_RunListed256(benchmark::State& state)
{
    fill(HE_LISTED, HE_F_LISTED);
    s_runs = 0;
    for (auto _ : state)
        he_RunListed();
    state.counters["runs/pass"] = double(s_runs) / double(state.iterations());
    he_FreeAll();
}
BENCHMARK(BM_RunListed256);

}  // namespace

OST_BENCH_MAIN();

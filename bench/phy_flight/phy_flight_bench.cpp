// Three shots of a firing made up at once after 10000 ticks: what a machine pays when
// a fire command reaches it late or its frames stall. Counts the steps made.
#include <benchmark/benchmark.h>

#include <cstring>

#include "bench/support/bench_main.h"
#include "cutscenes/phy_ballistics.h"
#include "tests/physics/phy_fixture.h"

static void BM_ThreeShotsCatchUp(benchmark::State& state)
{
    PhyGround ground(256);
    const D3Vector at = {25600.0f, 900.0f, 25600.0f};
    const D3Vector dirs[3] = {{0.7f, 0.7f, 0.1428571f}, {0.6f, 0.75f, 0.2783882f}, {0.5f, 0.8f, 0.3316625f}};
    uint64_t steps = 0;
    for (auto _ : state) {
        phy_SetTick(1000);
        BallisticShot shots[3];
        for (int i = 0; i < 3; ++i) {
            std::memset(&shots[i], 0, sizeof shots[i]);
            phy_LaunchProjectile(&shots[i], &at, &dirs[i], 2600.0f + 300.0f * float(i), 0.065f, 7874.0f);
        }
        phy_SetTick(1000 + 10000);
        for (BallisticShot& s : shots) {
            benchmark::DoNotOptimize(phy_StepProjectileA(&s));
            steps += s.steps;
        }
    }
    state.counters["steps"] = benchmark::Counter(double(steps), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ThreeShotsCatchUp);

OST_BENCH_MAIN();

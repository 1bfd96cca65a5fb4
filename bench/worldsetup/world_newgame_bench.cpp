// A new game's population on the demo town (two workshops of every business category,
// homes, office buildings), by loop-back: the time of init_NewGame and its command count.
#include <benchmark/benchmark.h>

#include "world/hooks/main_setup_hooks.h"
#include "base/error.h"
#include "base/memory.h"
#include "tests/support/proto_writer.h"
#include "tests/support/tiny_town.h"
#include "tests/support/worldsetup_town.h"
#include "world/cm_hooks.h"
#include "world/cm_queue.h"
#include "world/cm_session.h"
#include "world/gm_time.h"
#include "world/init_newgame.h"

namespace {

bool open()
{
    static bool s_open = false;
    if (!s_open) {
        m_Init(48000);
        err_Open([] {}, nullptr, nullptr, 0);
        if (!tt_OpenModel(ws_Protos()))
            return false;
        s_open = true;
    }
    cm_SetNoConnection();
    cm_Hook = cm_HookTable{};
    cm_ResetSessionState();
    Jetzt = GameTime{};
    cm_Reset();
    main_SetupHooks.newGameSeed = [] { return 7u; };
    return true;
}

void BM_NewGame(benchmark::State& state)
{
    if (!open()) {
        state.SkipWithError("the model did not open");
        return;
    }
    int64_t commands = 0;
    for (auto _ : state) {
        state.PauseTiming();
        cm_Reset();
        WsTownOptions o;
        o.menschen = int(state.range(0));
        if (!ws_BuildTown(o)) {
            state.SkipWithError("the town was not built");
            return;
        }
        state.ResumeTiming();
        benchmark::DoNotOptimize(init_NewGame(0));
        commands = init_NewGameCommands();
    }
    state.counters["commands"] = double(commands);
}
BENCHMARK(BM_NewGame)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

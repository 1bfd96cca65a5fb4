// A new game's population on the demo town (two workshops of every business category,
// homes, office buildings), by loop-back: the time of init_NewGame and its command count.
#include <benchmark/benchmark.h>

#include "bench/support/bench_main.h"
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
        // The set of the suites, stocked, with wages in every workshop and a recipe of
        // wood for every goods: each workshop then prices its first batch (the suites'
        // products cost nothing).
        ProtoFiles p = ws_Protos();
        p.stock();
        for (GebaeudeProt& g : p.geb)
            if (g.arbeiterCode[0] != 0 && g.arbeiterLohn[0] == 0) {
                g.arbeiterLohn[0] = 3;
                g.arbeiterLohn[1] = 2;
            }
        for (ObjektProt& o : p.obj)
            if ((o.art == 1 || o.arbeit > 0) && o.zutat[0] == 0 && &o != &p.obj[PW_HOLZ]) {
                o.zutat[0] = PW_HOLZ;
                o.zutatMenge[0] = 1;
            }
        if (!tt_OpenModel(p))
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

OST_BENCH_MAIN();

// One clock step of the computer characters over a full table of 768 persons: the
// desire step of everybody, the masters' evaluation and the scheduler's share of
// character steps (a minute: 12.8 persons), and a catch-up step of all 768 slots.
#include <benchmark/benchmark.h>

#include "ai/ai_data_file.h"
#include "ai/ai_data_file_init.h"
#include "ai/ai_planning.h"
#include "ai/ai_scheduler.h"
#include "ai/am_core_methods.h"
#include "ai/am_planner.h"
#include "base/error.h"
#include "base/random.h"
#include "bench/support/bench_main.h"
#include "tests/support/tiny_town.h"
#include "world/cm_queue.h"
#include "world/gm_spieler.h"

namespace {

TinyTown g_town;

// Every slot used: computer persons of kinds 2-5 with desires, the method table's
// placeholders with effects.
bool fill()
{
    if (!tt_OpenOnce() || !tt_Build(&g_town, 11))
        return false;
    rnd_Seed(5);
    while (AnzahlSpieler < GM_MAX_SPIELER) {
        const uint16_t i = gm_NewSpieler(2 + rnd_Int(4), -1, -1, 20 + rnd_Int(40), nullptr, 0, 0, 2);
        if (i == GM_NO_SPIELER)
            break;
        for (int d = 0; d < 14; ++d) {
            SpielerTab[i].profil[d][0] = float(rnd_Int(10));
            SpielerTab[i].profil[d][1] = 0.01f;
            SpielerTab[i].profil[d][2] = float(rnd_Int(1000));
        }
    }
    am_ClearMethods();
    am_RegisterMethods();
    for (int id : {1, 2, 3, 6, 7, 8})
        am_Methods[id].shortTerm[0] = am_Methods[id].applied[0] = AmEffect{uint8_t(id + 3), 20.0f};
    ai_ClearPlans();
    return true;
}

void clearQueue()
{
    cm_Reset();
}

void step(benchmark::State& state, int minutes)
{
    if (!fill()) {
        state.SkipWithError("model not built");
        return;
    }
    Jetzt = GameTime{1, 8, 0, 0};
    ai_Scheduler = AiSchedulerState{};
    ai_Scheduler.last = Jetzt;
    for (auto _ : state) {
        gm_AddTime(&Jetzt, 0, minutes, 0);
        if (Jetzt.stunde >= 21) {
            Jetzt.stunde = 8;
            ai_Scheduler.last = Jetzt;
        }
        ai_UpdateCharacters();
        for (Spieler& s : SpielerTab)
            if (s.index != GM_NO_SPIELER)
                ai_EvaluateMaster(&s);
        ai_Schedule();
        state.PauseTiming();
        clearQueue();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_ClockStepOfOneMinute(benchmark::State& state)
{
    step(state, 1);
}
BENCHMARK(BM_ClockStepOfOneMinute);

void BM_CatchUpStepOfAllSlots(benchmark::State& state)
{
    step(state, 90);
}
BENCHMARK(BM_CatchUpStepOfAllSlots);

}  // namespace

OST_BENCH_MAIN();

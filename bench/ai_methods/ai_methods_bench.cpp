// A character step of 768 computer persons whose winning desires are served by the
// betterment methods (talents, careers, purchases, homes, town buildings, offices):
// each person chooses, plans and carries out one method; the commands are dropped.
#include <benchmark/benchmark.h>

#include "ai/ai_data_file.h"
#include "ai/ai_planning.h"
#include "ai/ai_scheduler.h"
#include "ai/am_planner.h"
#include "base/random.h"
#include "bench/support/bench_main.h"
#include "tests/support/tiny_town.h"
#include "world/cm_queue.h"
#include "world/eval_price.h"
#include "world/gm_objekt.h"
#include "world/gm_spieler.h"
#include "world/hooks/pol_persons_hooks.h"

namespace {

// Times ai_StepCharacter over a full table of persons. fill tops up the tiny town with random
// persons of kinds 2 to 5 from a fixed seed, spreads the methods of kMethods over the desires, and
// sets a privilege hook and the clock. Each iteration steps the persons of those kinds; then, with
// the timer paused, it counts the plans that have a goal and clears queue and plans, so the next
// step begins without them.
TinyTown g_town;

// The betterment methods with effects on the desires they serve.
const int kMethods[] = {4, 5, 10, 11, 12, 14, 15, 16, 17, 18, 19, 21, 22, 25, 26, 39, 45, 46, 47, 48, 49,
                        51, 52, 53, 54, 55, 56, 57, 58, 59, 60};

bool fill()
{
    if (!tt_OpenOnce() || !tt_Build(&g_town, 11))
        return false;
    rnd_Seed(5);
    const int money = eval_Waehrung(eval_CurrentMarket());
    while (AnzahlSpieler < GM_MAX_SPIELER) {
        const uint16_t i = gm_NewSpieler(2 + rnd_Int(4), -1, -1, 20 + rnd_Int(40), nullptr, 0, 0, 2);
        if (i == GM_NO_SPIELER)
            break;
        Spieler& s = SpielerTab[i];
        for (int d = 0; d < 14; ++d) {
            s.profil[d][0] = float(rnd_Int(10));
            s.profil[d][1] = 0.01f;
            s.profil[d][2] = float(rnd_Int(1000));
        }
        for (int t = 0; t < 5; ++t)
            s.attribut[t] = uint8_t(rnd_Int(253));
        s.stand = uint8_t(1 + rnd_Int(2));
        s.stateFlags = 0x4000;
        // About one person in four gets an office type, 15 or 10; the rest get 0.
        s.officeType = uint8_t(rnd_Int(4) == 0 ? (rnd_Int(2) ? 15 : 10) : 0);
        gm_SetI32(&s, SP_AKTIONSPUNKTE, rnd_Int(50));
        // Amounts run from 1000 to 120,996 in steps of four.
        if (money > 0)
            gm_NewObjekt(s.id, money, 1000 + rnd_Int(30000) * 4);
    }
    am_ClearMethods();
    am_RegisterMethods();
    int k = 0;
    // k counts the methods, not their ids: 4 to 22 take the values 0 to 12, and id 25, the
    // fourteenth, starts again at 0.
    for (int id : kMethods)
        am_Methods[id].shortTerm[0] = am_Methods[id].applied[0] = AmEffect{uint8_t(k++ % 13), 20.0f};
    pol_PersonsHooks.privileg = [](int privilege, int32_t) { return privilege % 3 == 0 ? 2 : 4; };
    ai_ClearPlans();
    Jetzt = GameTime{6, 14, 0, 0};
    return true;
}

void BM_CharacterStepOf768(benchmark::State& state)
{
    if (!fill()) {
        state.SkipWithError("model not built");
        return;
    }
    int planned = 0;
    for (auto _ : state) {
        for (Spieler& s : SpielerTab)
            if (s.index != GM_NO_SPIELER && s.art >= 2 && s.art <= 5)
                ai_StepCharacter(&s);
        state.PauseTiming();
        // Reset every time, so the counter reports the last step alone, not a sum over the
        // iterations.
        planned = 0;
        for (const AiPersonPlan& p : ai_Plans)
            planned += p.goal != 0 ? 1 : 0;
        cm_Reset();
        ai_ClearPlans();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * GM_MAX_SPIELER);
    state.counters["with a goal"] = planned;
}
BENCHMARK(BM_CharacterStepOf768)->Unit(benchmark::kMillisecond);

}  // namespace

OST_BENCH_MAIN();

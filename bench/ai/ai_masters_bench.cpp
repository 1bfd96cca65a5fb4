// One clock step of 64 masters at work: each workshop's tables rebuilt, the product
// chosen, jobs handed out and the market trade planned, against the tiny town.
#include <benchmark/benchmark.h>

#include "ai/ai_scheduler.h"
#include "base/error.h"
#include "bench/support/bench_main.h"
#include "tests/support/tiny_town.h"
#include "tools/writers/proto_writer.h"
#include "world/cm_queue.h"
#include "world/gm_gebaeude.h"
#include "world/gm_objekt.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"

namespace {

// Times ai_EvaluateMaster for 64 masters per step. fill builds the tiny town, defines one recipe
// and gives each master a building, three further persons, and stock where a store is found; the
// pointers into SpielerTab that it gathers in g_masters are what the timed loop walks. Each step
// first moves the shared clock Jetzt, and the command queue is emptied with the timer paused.
TinyTown g_town;
std::vector<Spieler*> g_masters;

bool fill()
{
    if (!tt_OpenOnce() || !tt_Build(&g_town, 11))
        return false;
    ObjektProt& plank = lpObjektePROT[PW_BRETT];
    plank.zutat[0] = PW_HOLZ;
    plank.zutatMenge[0] = 2;
    plank.losGroesse = 1;
    plank.arbeit = 100;
    // The benchmark library may call the function several times to settle the iteration count;
    // without clearing, a second fill would end with 128 entries and fail the size check.
    g_masters.clear();
    for (int k = 0; k < 64; ++k) {
        GebaeudeInst* g = gm_NewGebaeude(k % 2 ? PW_G_SCHMIEDE : PW_G_TISCHLER, g_town.rivale);
        if (!g)
            break;
        const uint16_t m = gm_NewSpieler(MEISTER_NPC, -1, -1, 40, g, 17, 0, 0);
        if (m == GM_NO_SPIELER)
            break;
        SpielerTab[m].status = 1;
        g_masters.push_back(&SpielerTab[m]);
        for (int w = 0; w < 3; ++w)
            gm_NewSpieler(NPC, -1, -1, 25, g, 0, 1, 0);
        if (ObjektInst* store = gm_FindInBaum(gm_FirstObjekt(g), PW_LAGER)) {
            store->menge = 2;
            gm_NewObjekt(store->id, PW_HOLZ, 12);
        }
    }
    return g_masters.size() == 64;
}

void BM_SixtyFourMastersOneStep(benchmark::State& state)
{
    if (!fill()) {
        state.SkipWithError("model not built");
        return;
    }
    Jetzt = GameTime{1, 9, 0, 0};
    for (auto _ : state) {
        gm_AddTime(&Jetzt, 0, 1, 0);
        // Evaluation never sees hour 21 or later: the clock goes back to 9 and keeps its minutes.
        if (Jetzt.stunde >= 21)
            Jetzt.stunde = 9;
        for (Spieler* m : g_masters)
            ai_EvaluateMaster(m);
        state.PauseTiming();
        cm_Reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 64);
}
BENCHMARK(BM_SixtyFourMastersOneStep);

}  // namespace

OST_BENCH_MAIN();

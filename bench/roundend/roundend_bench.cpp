// One round end of a full town (768 persons, 256 buildings) on the client that does the
// global work, without the pauses' sleeps, its commands executed by loop-back.
#include <benchmark/benchmark.h>

#include "app/spine.h"
#include "app/spine_round.h"
#include "base/memory.h"
#include "bench/support/bench_main.h"
#include "events/core/he_pool.h"
#include "tests/support/proto_writer.h"
#include "tests/support/tiny_town.h"
#include "world/cm_queue.h"
#include "world/eval_price.h"
#include "world/gm_gebaeude.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"
#include "world/init_city.h"
#include "world/stat_city.h"

namespace {

// The model is opened once with wages added to the prototypes, and each pass then rebuilds a full
// town with the clock paused. The measured part starts the round end and steps the network until
// the send list is empty. Since commands, statistics and events are global, fillTown resets them
// before it adds persons and buildings.
TinyTown g_town;

bool fillTown()
{
    if (!tt_Build(&g_town, 17))
        return false;
    CityTab[0].waehrung = PW_GELD;
    WaehrungsFaktor[PW_GELD] = 100;
    cm_SetNoConnection();
    cm_Reset();
    stat_Reset();
    he_Exit();
    he_Init();
    const int prots[] = {PW_G_HAUS, PW_G_TISCHLER, PW_G_TISCHLER + 1, PW_G_SCHMIEDE, 53, 30};
    // These owners are created before the last loop below uses up the free person slots.
    uint16_t owners[64];
    for (int i = 0; i < 64; ++i)
        owners[i] = gm_NewSpieler(i % 2 ? 4 : 5, -1, -1, 30 + i % 20, nullptr, 17, 0, i % 2);
    // Runs until no building slot is free. Every fifth building goes to the town, the rest to the
    // 64 owners in turn: i = 7 gives owner 7 and the second prototype.
    for (int i = 0; gm_FindFreeGebaeude(); i++) {
        const uint16_t owner = i % 5 == 0 ? g_town.stadt : owners[i % 64];
        GebaeudeInst* g = gm_NewGebaeude(prots[i % 6], owner);
        if (!g)
            return false;
        gm_SetBesitzer(g, owner, owner);
        g->lohnStufe = 80 + i % 40;
        g->wert69 = 90 + i % 20;
    }
    for (int i = 0;; i++) {
        const uint16_t p = gm_NewSpieler(i % 3 ? 0 : 1, -1, -1, 20 + i % 40, nullptr, 17, 0, i % 2);
        if (p == GM_NO_SPIELER)
            break;
        // The buildings must exist by now, as homes and workplaces are handles to them. With 256
        // buildings the step of 4 reaches 64 homes, the step of 7 all workplaces; i = 37 works in
        // 259 % 256 = 3.
        SpielerTab[p].hWohnung = gm_HandleOfGebaeude(&lpGebaeudeINST[(i * 4) % GM_MAX_GEBAEUDE]);
        SpielerTab[p].hArbeit = gm_HandleOfGebaeude(&lpGebaeudeINST[(i * 7) % GM_MAX_GEBAEUDE]);
    }
    Jetzt = GameTime{29, 23, 0, 0};
    AktSpieler = g_town.spieler;
    return true;
}

void BM_RoundEnd(benchmark::State& state)
{
    // Runs on the first call only; a failure is kept as well and skips later calls.
    static bool opened = [] {
        // The town's workshops and homes pay their workers a wage, as the game's do.
        ProtoFiles protos = ProtoFiles::stocked();
        // Covers the same prototypes that fillTown builds.
        for (int prot : {int(PW_G_HAUS), PW_G_TISCHLER + 0, PW_G_TISCHLER + 1, int(PW_G_SCHMIEDE), 53, 30}) {
            protos.geb.at(prot).arbeiterLohn[0] = 3;
            protos.geb.at(prot).arbeiterLohn[1] = 2;
        }
        return tt_OpenModel(protos);
    }();
    if (!opened) {
        state.SkipWithError("model not loaded");
        return;
    }
    main_RoundHooks.sleep = [](int) {};
    for (auto _ : state) {
        state.PauseTiming();
        const bool ok = fillTown();
        state.ResumeTiming();
        if (!ok) {
            state.SkipWithError("town not built");
            return;
        }
        main_RoundEndAs(1);
        // The limit ends the loop even if the send list never empties.
        for (int i = 0; i < 100000 && cm_SendListLength() > 0; ++i)
            main_NetStep();
    }
}
BENCHMARK(BM_RoundEnd)->Unit(benchmark::kMillisecond);

}  // namespace
OST_BENCH_MAIN();

// A day of the town's sweeps over a full person table of 768: the accident and illness
// sweeps' sixteen runs each and the tavern's two evening runs, the commands they send
// executed.
#include <benchmark/benchmark.h>

#include <cstring>

#include "events/core/he_pool.h"
#include "events/types/ht_society.h"
#include "tests/support/command_layer.h"
#include "tests/support/tiny_town.h"
#include "world/gm_gebaeude.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"
#include "world/init_city.h"

namespace {

// The due time is copied from Jetzt, so the caller sets the clock first. The result can be null,
// which the loops below test before they use it.
HeEvent* local(int type, int32_t person)
{
    HeRequest r;
    std::memset(&r, 0, sizeof r);
    r.type = uint8_t(type);
    r.personId = person;
    r.value = -1;
    r.flags = HE_F_LOCAL;
    r.dueTime = Jetzt;
    for (int32_t& x : r.extra)
        x = -1;
    return he_Create(&r);
}

void BM_ADayOfTheSweeps(benchmark::State& state)
{
    cmt_Open();
    static bool opened = tt_OpenModel();
    TinyTown town;
    if (!opened || !tt_Build(&town, 5)) {
        state.SkipWithError(opened ? "no town" : "no model");
        return;
    }
    CityTab[0].waehrung = 1;
    he_Exit();
    he_Init();
    GebaeudeInst* work = town.schmiede;
    GebaeudeInst* home = gm_NewGebaeude(1, town.stadt);
    gm_NewGebaeude(53, town.rivale);
    // home does not change inside the loop; it only guards against a building that could not be
    // made. The way out is GM_NO_SPIELER, returned when no further person can be created.
    while (home) {
        const uint16_t n = gm_NewSpieler(0, -1, -1, 30, work, 3, 1, 0);
        if (n == GM_NO_SPIELER)
            break;
        SpielerTab[n].hArbeit = gm_HandleOfGebaeude(work);
    }
    const int32_t owner = SpielerTab[town.spieler].id;
    for (auto _ : state) {
        // Set back before the sweeps are created, since local() reads it for their due time. Each
        // iteration therefore covers the same day.
        Jetzt = GameTime{4, 9, 0, 0};
        HeEvent* sweeps[3] = {local(HE_SIM_UNFALL, owner), local(HE_SIM_KRANKHEITEN, owner),
                              local(HE_SIM_WIRTSHAUS, owner)};
        for (int k = 0; k < 16; ++k)
            for (int i = 0; i < 2; ++i)
                if (sweeps[i]) {
                    // The clock jumps straight to the event's own run time and the handler is
                    // called directly, without he_RunDue, so no time is spent on the hours between
                    // two runs.
                    Jetzt = sweeps[i]->runTime;
                    he_RunHandler(sweeps[i]->type)(sweeps[i]);
                }
        for (int k = 0; k < 2 && sweeps[2]; ++k) {
            Jetzt = sweeps[2]->runTime;
            he_RunSimWirtshaus(sweeps[2]);
        }
        for (int i = 0; i < 8; ++i)
            cmt_Step();
        // The freeing is kept out of the measured time; creating the three sweeps for the next
        // iteration is not.
        state.PauseTiming();
        he_FreeAll();
        state.ResumeTiming();
    }
    state.counters["persons"] = AnzahlSpieler;
}
BENCHMARK(BM_ADayOfTheSweeps);

}  // namespace

BENCHMARK_MAIN();

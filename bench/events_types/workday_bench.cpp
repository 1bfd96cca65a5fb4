// The working day's heavy runs: the staff routine's evening pass over a full person
// table and one market hour of the own town and three neighbours, the commands they
// send executed.
#include <benchmark/benchmark.h>

#include <cstring>

#include "bench/support/bench_main.h"
#include "events/core/he_pool.h"
#include "events/types/ht_workday.h"
#include "tests/support/command_layer.h"
#include "tests/support/proto_writer.h"
#include "tests/support/tiny_town.h"
#include "world/gm_gebaeude.h"
#include "world/gm_markt.h"
#include "world/gm_objekt.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"
#include "world/init_city.h"

namespace {

// Setup shared by both benchmarks. On false the state has already been marked as skipped with its
// reason, so the caller only has to return.
bool openTown(TinyTown* town, benchmark::State& state)
{
    cmt_Open();
    static bool opened = tt_OpenModel(ProtoFiles::stocked());
    if (!opened || !tt_Build(town, 5)) {
        state.SkipWithError(opened ? "no town" : "no model");
        return false;
    }
    CityTab[0].waehrung = 1;
    he_Exit();
    he_Init();
    return true;
}

// Makes an event due at the present Jetzt, so the clock must be set before the call. Callers test
// the result for null.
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

// Runs a fixed eight command steps instead of asking whether anything is left, so the cost of
// draining is part of each timed iteration in the same way.
void drain()
{
    for (int i = 0; i < 8; ++i)
        cmt_Step();
}

void BM_EveningPassOfAFullTown(benchmark::State& state)
{
    TinyTown town;
    if (!openTown(&town, state))
        return;
    GebaeudeInst* work = town.schmiede;
    work->nutzer = town.rivale;
    GebaeudeInst* home = gm_NewGebaeude(1, town.stadt);
    for (int i = 0; home; ++i) {
        const uint16_t n = gm_NewSpieler(1, -1, -1, 30, work, 3, 1, 0);
        if (n == GM_NO_SPIELER)
            break;
        Spieler& s = SpielerTab[n];
        s.hArbeit = gm_HandleOfGebaeude(work);
        s.hWohnung = gm_HandleOfGebaeude(home);
        // Gives each person a handle of their own that is not zero: 5000 for the first, 5001 for
        // the second and so on.
        s.hFigur = uint32_t(5000 + i);
    }
    Jetzt = GameTime{4, 23, 0, 0};
    const int32_t owner = SpielerTab[town.spieler].id;
    for (auto _ : state) {
        state.PauseTiming();
        // The table outlives the iteration, so marks set by the previous pass are cleared for
        // everybody; otherwise later passes would start from another state than the first. The
        // other flag bits are kept.
        for (Spieler& s : SpielerTab)
            s.stateFlags &= ~uint32_t(HT_SENT_AWAY | HT_SENT_TO_WORK);
        HeEvent* e = local(HE_SIM_PERSONAL, owner);
        if (e)
            e->state = 1;
        state.ResumeTiming();
        if (e)
            he_CallRun(e);     // passes A and B, then everybody moved at once
        drain();
    }
    state.counters["persons"] = AnzahlSpieler;
    he_FreeAll();
}
BENCHMARK(BM_EveningPassOfAFullTown);

void BM_MarketHourOfFourTowns(benchmark::State& state)
{
    TinyTown town;
    if (!openTown(&town, state))
        return;
    ObjektInst* stall = gm_FindInListe(gm_ListOf(town.markt), 146);
    ObjektInst* stand = stall ? gm_NewObjekt(stall->id, 278, 1) : nullptr;
    for (int d = 1; d <= 3; ++d) {
        std::strcpy(CityTab[d].name, "NACHBAR");
        GebaeudeInst* kontor = gm_NewGebaeude(71, town.stadt);
        gm_SetI32(kontor, GEB_EXT, d);
        ObjektInst* ein = gm_NewObjekt(kontor->id, 475, 1);
        ObjektInst* aus = gm_NewObjekt(kontor->id, 476, 1);
        // Stocks goods 2 to 5, the same four that the market rows below deal in. If either of the
        // two objects could not be made, this neighbour stays without stock.
        for (int w = 2; w <= 5 && ein && aus; ++w) {
            gm_AddObjekt(ein->id, w, 20);
            gm_AddObjekt(aus->id, w, 2);
        }
    }
    for (int d = 0; d <= 3; ++d)
        for (int n = 0; n < GM_MARKT_ZEILEN; ++n) {
            MarktZeile& z = Maerkte[d].zeile[n];
            z = MarktZeile{};
            // Cycles through the four stocked goods: rows 0 to 3 get 2, 3, 4 and 5, and row 4
            // starts again at 2.
            z.ware = uint16_t(2 + n % 4);
            z.aktiv = 1;
            z.ziel = 14.0f;
            z.basis = 14.0f;
            z.angebot = 140;
        }
    for (int w = 2; w <= 5 && stand; ++w)
        gm_AddObjekt(stand->id, w, 100);
    Jetzt = GameTime{4, 8, 0, 0};
    HeEvent* e = local(HE_MARKT_SUPERVISOR, SpielerTab[town.spieler].id);
    for (auto _ : state) {
        if (!e || !e->type) {
            // SkipWithError does not leave the loop by itself, hence the break after it.
            state.SkipWithError("no supervisor");
            break;
        }
        // Jetzt stands still during the whole benchmark. Setting the event's step time to one hour
        // before it gives every run the same single hour to work through.
        e->stepTime = Jetzt;
        gm_AddTime(&e->stepTime, -1, 0, 0);
        he_CallRun(e);
        drain();
    }
    // CityTab is global, so the names given to the three neighbours are taken back for whatever
    // runs next in this process.
    for (int d = 1; d <= 3; ++d)
        CityTab[d].name[0] = 0;
    he_FreeAll();
}
BENCHMARK(BM_MarketHourOfFourTowns);

}  // namespace

OST_BENCH_MAIN();

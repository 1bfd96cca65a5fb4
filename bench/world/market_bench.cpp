// The markets' round update and the offer table of every market goods, over a town of
// 256 buildings whose workshops and stalls hold the goods.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

#include "base/random.h"
#include "bench/support/bench_main.h"
#include "tests/support/proto_writer.h"
#include "tests/support/tiny_town.h"
#include "world/cm_queue.h"
#include "world/eval_price.h"
#include "world/gm_gebaeude.h"
#include "world/gm_markt.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_spieler.h"
#include "world/gm_storage.h"
#include "world/init_city.h"

namespace {

TinyTown g_town;

// The tiny town filled up to 256 buildings; every workshop offers and stores goods.
bool fillTown()
{
    if (!tt_OpenModel(ProtoFiles::stocked()) || !tt_Build(&g_town, 11))
        return false;
    gm_OpenMaerkte();
    gm_OpenStorage();
    init_OpenCities();
    std::memset(CityTab, 0, sizeof CityTab);
    std::snprintf(CityTab[0].name, 32, "Hafen");
    std::snprintf(CityTab[1].name, 32, "Nord");
    CityTab[0].waehrung = PW_GELD;
    gm_InitMaerkte();
    const MarktZeile* v = gm_MarktVorgabe();
    for (int i = 0; gm_FindFreeGebaeude(); i++) {
        uint16_t owner = gm_NewSpieler(NPC, -1, -1, 30, nullptr, 17, 0, 2);
        GebaeudeInst* g = gm_NewGebaeude(i % 3 ? PW_G_TISCHLER + i % 3 : PW_G_SCHMIEDE + i % 3, owner);
        if (!g)
            return false;
        ObjektInst* liste = gm_FindInListe(gm_ListOf(g), 255);
        if (!liste)
            liste = gm_NewObjekt(g->id, 255, 1);
        ObjektInst* lager = gm_FindInBaum(gm_FirstObjekt(g), PW_LAGER);
        for (int k = 0; k < 3 && liste && lager; k++) {
            int ware = v[(i * 3 + k) % GM_MARKT_ZEILEN].ware;
            if (!ware)
                continue;
            gm_NewObjekt(liste->id, ware, 1);
            gm_NewObjekt(lager->id, ware, 5 + i % 20);
        }
    }
    gm_InitStadtMarkt(0);
    gm_InitStadtMarkt(1);
    gm_RebuildMarkt(0);
    cm_SetNoConnection();
    cm_Reset();
    Jetzt = GameTime{8, 10, 0, 0};
    return true;
}

bool ready()
{
    static bool ok = fillTown();
    return ok;
}

// The round update of the own town and one neighbour, with the stall synchronisation
// by commands in loop-back and the random changes.
void BM_RoundUpdate(benchmark::State& state)
{
    if (!ready()) {
        state.SkipWithError("town not built");
        return;
    }
    rnd_Seed(3);
    for (auto _ : state) {
        gm_UpdateAlleMaerkte();
        benchmark::DoNotOptimize(Maerkte[0].zeile[0].preis);
    }
}
BENCHMARK(BM_RoundUpdate);

void BM_RebuildMarkt(benchmark::State& state)
{
    if (!ready()) {
        state.SkipWithError("town not built");
        return;
    }
    for (auto _ : state)
        gm_RebuildMarkt(0);
}
BENCHMARK(BM_RebuildMarkt);

// eval_MarktAngebot of every market goods once.
void BM_OfferTables(benchmark::State& state)
{
    if (!ready()) {
        state.SkipWithError("town not built");
        return;
    }
    const MarktZeile* v = gm_MarktVorgabe();
    for (auto _ : state) {
        int32_t n = 0;
        for (int i = 0; i < GM_MARKT_ZEILEN; i++)
            if (v[i].ware) {
                eval_MarktAngebot(v[i].ware);
                n += AnzahlAngebote;
            }
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_OfferTables);

} // namespace

OST_BENCH_MAIN();

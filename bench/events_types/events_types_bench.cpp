// One clock step of the tiny town with 256 production events and 64 cart
// transports running, the commands they send executed.
#include <benchmark/benchmark.h>

#include <cstring>

#include "bench/support/bench_main.h"
#include "events/core/he_pool.h"
#include "events/types/ht_production.h"
#include "events/types/ht_transport.h"
#include "events/types/ht_watch.h"
#include "tests/support/command_layer.h"
#include "tests/support/proto_writer.h"
#include "tests/support/tiny_town.h"
#include "world/gm_objekt.h"
#include "world/gm_gebaeude.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"
#include "world/init_city.h"

namespace {

void BM_ClockStepProductionAndTransport(benchmark::State& state)
{
    cmt_Open();
    // Initialised on the first call and then kept, because the benchmark library calls this
    // function several times while it settles the iteration count. The town itself is built anew
    // on each call.
    static bool opened = tt_OpenModel(ProtoFiles::stocked());
    TinyTown town;
    if (!opened || !tt_Build(&town, 5)) {
        state.SkipWithError(opened ? "no town" : "no model");
        return;
    }
    CityTab[0].waehrung = 1;
    he_Exit();
    he_Init();
    GebaeudeInst* road = gm_NewGebaeude(68, town.stadt);
    gm_NewGebaeude(69, town.stadt);
    ObjektInst* lager = gm_FindInBaum(gm_FirstObjekt(town.werkstatt), 42);
    const int32_t owner = SpielerTab[town.spieler].id;
    Jetzt = GameTime{3, 8, 0, 0};
    for (int i = 0; i < 256; ++i) {
        HeRequest r;
        std::memset(&r, 0, sizeof r);
        r.type = HE_PRODUKTION;
        r.personId = owner;
        r.flags = HE_F_LOCAL;
        r.dueTime = Jetzt;
        for (int32_t& x : r.extra)
            x = -1;
        r.data[0] = 2;
        const int32_t words[2] = {town.werkstatt->id, lager ? lager->id : -1};
        // Bytes 16 to 19 carry the werkstatt id and bytes 20 to 23 the lager id, or -1 when no
        // lager was found. memcpy writes them without regard to the element type of data.
        std::memcpy(r.data + 16, words, 8);
        if (HeEvent* e = he_Create(&r)) {
            e->param[0] = 2;
            e->param[1] = 1;
        }
    }
    for (int i = 0; i < 64; ++i) {
        ObjektInst* cart = gm_NewObjekt(town.werkstatt->id, 308, 1);
        // road does not change in the loop, so without it the first pass ends the loop and no
        // transport is created.
        if (!cart || !road)
            break;
        HeRequest r;
        std::memset(&r, 0, sizeof r);
        r.type = HE_TRANSPORT;
        r.personId = owner;
        r.flags = HE_F_NETWORK;
        r.dueTime = Jetzt;
        for (int32_t& x : r.extra)
            x = -1;
        const int32_t words[3] = {cart->id, town.werkstatt->id, town.wohnsitz->id};
        std::memcpy(r.data, words, 12);
        he_Create(&r);
    }
    for (auto _ : state) {
        gm_AddTime(&Jetzt, 0, 1, 0);
        // Keeps the clock from 8 up to 20: on reaching day 3 at 20 it jumps to day 4 at 8, so a
        // long run leaves out the nights.
        if (Jetzt.stunde >= 20)
            Jetzt = GameTime{Jetzt.tag + 1, 8, 0, 0};
        he_RunDue();
        cmt_Step();
    }
    // Has to be read before he_FreeAll, which drops the events being counted.
    state.counters["events"] = he_CountLive();
    he_FreeAll();
}
BENCHMARK(BM_ClockStepProductionAndTransport);

}  // namespace

OST_BENCH_MAIN();

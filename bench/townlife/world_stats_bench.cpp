// The city record and the round's taxes over a full model: 768 persons, 256 buildings
// in every sector and 512 open crimes.
#include <benchmark/benchmark.h>

#include <cstring>

#include "bench/support/bench_main.h"
#include "platform/bytes.h"
#include "base/random.h"
#include "world/hooks/pol_command_hooks.h"
#include "tests/support/proto_writer.h"
#include "tests/support/tiny_town.h"
#include "world/hooks/d3_model_hooks.h"
#include "world/cm_queue.h"
#include "world/gm_gebaeude.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"
#include "world/init_city.h"
#include "world/stat_city.h"
#include "world/stat_tax.h"

namespace {

// Times stat_CalcCityInfo and stat_SteuerRunde over a town whose building and person tables are
// filled to the last free slot. The first benchmark to call ready() builds the town, and both then
// share it. The statistics reach map positions and crimes through hooks, which are pointed at
// small functions here, so no 3D scene is needed.
TinyTown g_town;
// Static storage, since the straftat hook hands out pointers into these rows.
uint8_t g_crimes[GS_STRAFTATEN][GS_STRAFTAT_BYTES];

// Derives a fixed, scattered place from the node number: node 1 lies at x 37, z 91. Both
// coordinates stay below 640, and node 0 has no place.
bool position(uint32_t node, float out[3])
{
    if (!node)
        return false;
    out[0] = float((node * 37) % 640);
    out[1] = 0.0f;
    out[2] = float((node * 91) % 640);
    return true;
}

bool cell(int, const float pos[3], int* x, int* y)
{
    *x = int(pos[0] / 10.0f);
    *y = int(pos[2] / 10.0f);
    // Places below 640 give cells 0 to 63, so every place made by position() passes; node 1 falls
    // into cell 3, 9.
    return *x < 64 && *y < 64;
}

bool fillTown()
{
    if (!tt_OpenModel(ProtoFiles::stocked()) || !tt_Build(&g_town, 17))
        return false;
    std::memset(CityTab, 0, sizeof CityTab);
    CityTab[0].waehrung = PW_GELD;
    cm_SetNoConnection();
    cm_Reset();
    stat_Reset();
    d3_ModelHooks.worldPosition = position;
    d3_ModelHooks.cellAt = cell;
    d3_ModelHooks.superMapSize = [](int) { return 64; };
    GebaeudeInst* haus = nullptr;
    for (int i = 0; gm_FindFreeGebaeude(); i++) {
        // Every fourth building is a home, beginning with the first, so haus is set as soon as one
        // building was made.
        GebaeudeInst* g = gm_NewGebaeude(i % 4 == 0 ? PW_G_HAUS : PW_G_TISCHLER + i % 3, g_town.stadt);
        if (!g)
            return false;
        // Counted from 1, because position() takes 0 as having no node.
        g->hNode = uint32_t(i + 1);
        if (i % 4 == 0)
            haus = g;
    }
    for (int i = 0;; i++) {
        const uint16_t p = gm_NewSpieler(i % 3 ? 0 : 1, -1, -1, 20 + i % 40, nullptr, 17, 0, i % 2);
        if (p == GM_NO_SPIELER)
            break;
        // All the new persons live in the home created last, while their workplaces step through
        // the building table by sevens.
        SpielerTab[p].hWohnung = gm_HandleOfGebaeude(haus);
        SpielerTab[p].hArbeit = gm_HandleOfGebaeude(&lpGebaeudeINST[(i * 7) % GM_MAX_GEBAEUDE]);
        gm_SetI32(&SpielerTab[p], SP_RUNDEN_EINKOMMEN, 100 + i);
    }
    for (int i = 0; i < GS_STRAFTATEN; ++i) {
        std::memset(g_crimes[i], 0, GS_STRAFTAT_BYTES);
        by_PutI32(g_crimes[i], 1000 + i);
        // Runs through the values 0 to 28 in turn.
        g_crimes[i][28] = uint8_t(i % 29);
        by_PutI32(g_crimes[i] + 33, lpGebaeudeINST[(i * 5) % GM_MAX_GEBAEUDE].id);
        by_PutI32(g_crimes[i] + 37, 1);
    }
    pol_CommandHooks.straftat = [](int i) { return g_crimes[i]; };
    pol_CommandHooks.crimeMarkWeight = [](int t) { return int32_t(t + 1); };
    Jetzt = GameTime{8, 10, 0, 0};
    return true;
}

bool ready()
{
    // Built once per process; a failure is remembered too, and both benchmarks are then skipped.
    static bool ok = fillTown();
    return ok;
}

void BM_CalcCityInfo(benchmark::State& state)
{
    if (!ready()) {
        state.SkipWithError("town not built");
        return;
    }
    CityInfo c;
    for (auto _ : state) {
        stat_CalcCityInfo(&c);
        benchmark::DoNotOptimize(c.werte[9]);
    }
}
BENCHMARK(BM_CalcCityInfo);

// The tax step of a client without the global work (the history and the counters).
void BM_SteuerRunde(benchmark::State& state)
{
    if (!ready()) {
        state.SkipWithError("town not built");
        return;
    }
    for (auto _ : state) {
        stat_SteuerRunde(STAT_STEUER_HISTORIE);
        benchmark::DoNotOptimize(stat_TaxHistory(0)[16]);
    }
}
BENCHMARK(BM_SteuerRunde);

}  // namespace
OST_BENCH_MAIN();

// One frame of the goods-slot tables over a full store: the update of 16 goods kinds
// and 8 special stacks with their layout.
#include <benchmark/benchmark.h>

#include "bench/support/bench_main.h"
#include "screens/trade_slots.h"
#include "tests/support/proto_writer.h"
#include "tests/support/tiny_town.h"
#include "world/gm_objekt.h"
#include "world/gm_records.h"

namespace {

// Builds a small town, stocks the store of its workshop with four goods and times the slot update
// on it. The slots are reset once before the loop, so later passes update slots that are already
// laid out.
TinyTown g_town;
ObjektInst* g_store = nullptr;

bool fill()
{
    if (!tt_OpenOnce() || !tt_Build(&g_town, 5))
        return false;
    // Searches the workshop's object tree; without a store there, the benchmark is skipped.
    g_store = gm_FindInBaum(gm_FirstObjekt(g_town.werkstatt), PW_LAGER);
    if (!g_store)
        return false;
    gm_SetU8(g_store, OBJ_LAGER_A, 7);
    gm_SetU8(g_store, OBJ_LAGER_B, 6);
    gm_NewObjekt(g_store->id, PW_HOLZ, 30);
    gm_NewObjekt(g_store->id, PW_BRETT, 12);
    gm_NewObjekt(g_store->id, PW_KORN, 8);
    gm_NewObjekt(g_store->id, PW_STEIN, 4);
    return true;
}

void BM_SlotFrame(benchmark::State& state)
{
    if (!fill()) {
        state.SkipWithError("the tiny town could not be built");
        return;
    }
    trade_ResetSlots();
    for (auto _ : state) {
        benchmark::DoNotOptimize(trade_UpdateGoodsSlots(g_town.werkstatt, g_store));
        // Reading a slot's amount keeps the update's result in use.
        benchmark::DoNotOptimize(trade_Slots.goods[0].amount);
    }
}
BENCHMARK(BM_SlotFrame);

}  // namespace

OST_BENCH_MAIN();

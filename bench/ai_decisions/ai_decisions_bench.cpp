// A full table of 768 persons asked for all 29 law proposals and both votes.
#include <benchmark/benchmark.h>

#include "ai/ai_law.h"
#include "ai/aip_hooks.h"
#include "ai/aip_private.h"
#include "base/error.h"
#include "base/random.h"
#include "bench/support/bench_main.h"
#include "tests/support/tiny_town.h"
#include "world/cm_queue.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"

namespace {

// Times the law and favour decisions over the whole person table. fill makes the persons from a
// fixed seed and points three hooks in aip_Hooks at constant or row-based answers. One iteration
// then takes each used slot through the rows of ai_ProposeLaw and through both comparisons, with
// its two successors in the table as the candidates.
TinyTown g_town;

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
            SpielerTab[i].profil[d][0] = float(rnd_Int(5));
            SpielerTab[i].profil[d][2] = float(rnd_Int(1000));
        }
    }
    // Row 4 gives {0, 4, 1} and row 10 gives {0, 18, 1}; a row outside 0 to AI_LAW_ROWS - 1
    // returns false.
    aip_Hooks.lawRow = [](int row, AipLawRow* out) {
        *out = AipLawRow{0, row < 9 ? 4 : 18, row % 3};
        return row >= 0 && row < AI_LAW_ROWS;
    };
    aip_Hooks.officeTypeOf = [](int) { return 12; };
    aip_Hooks.mayApply = [](int32_t, int, float* p) {
        *p = 0.5f;
        return 1;
    };
    Jetzt = GameTime{12, 10, 0, 0};
    return true;
}

void BM_AskEveryone(benchmark::State& state)
{
    if (!fill()) {
        state.SkipWithError("the tiny town could not be built");
        return;
    }
    int proposals = 0;
    for (auto _ : state) {
        for (int i = 0; i < GM_MAX_SPIELER; ++i) {
            Spieler* p = &SpielerTab[i];
            if (p->index == GM_NO_SPIELER)
                continue;
            for (int row = 0; row < AI_LAW_ROWS; ++row) {
                int32_t v;
                proposals += ai_ProposeLaw(p, row, &v);
            }
            // The modulo wraps at the end of the table: with 768 slots, person 767 compares slots
            // 0 and 1.
            const Spieler* a = &SpielerTab[(i + 1) % GM_MAX_SPIELER];
            const Spieler* b = &SpielerTab[(i + 2) % GM_MAX_SPIELER];
            int reason;
            benchmark::DoNotOptimize(aip_CompareFavour(p, a, b, &reason));
            // Two real ids; -1 fills the other two places.
            const int32_t four[4] = {a->id, b->id, -1, -1};
            float best;
            benchmark::DoNotOptimize(aip_CompareFavour2(1, p, four, &best));
        }
    }
    benchmark::DoNotOptimize(proposals);
    state.counters["persons"] = GM_MAX_SPIELER;
}
BENCHMARK(BM_AskEveryone)->Unit(benchmark::kMillisecond);

}  // namespace

OST_BENCH_MAIN();

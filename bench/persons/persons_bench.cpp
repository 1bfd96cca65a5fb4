// Favour and wealth queries over a full person table, and one population round of a
// town of 700 persons (the round's commands executed by loop-back).
#include <benchmark/benchmark.h>

#include <string>

#include "base/random.h"
#include "bench/support/bench_main.h"
#include "tests/support/proto_writer.h"
#include "tests/support/tiny_town.h"
#include "world/cm_exec.h"
#include "world/cm_queue.h"
#include "world/eval_price.h"
#include "world/gm_gebaeude.h"
#include "world/gm_leben.h"
#include "world/gm_objekt.h"
#include "world/gm_population.h"
#include "world/gm_spieler.h"

namespace {

// Three benchmarks share this one town, which fill rebuilds on each call while the model is opened
// just once. The two query benchmarks fill it before their loop and then walk the person table.
// The population round changes the town, so it refills it in every pass with the clock paused.
TinyTown g_town;
std::string g_failure = "model not built";
bool g_opened = false;

// The town filled to n persons of all ages, 200 buildings owned among them, money and
// relations everywhere.
bool fill(int n)
{
    // The flag is set only after the opening succeeded, so a failed attempt is repeated on the
    // next call.
    if (!g_opened) {
        if (!tt_OpenModel(ProtoFiles::stocked()))
            return false;
        cm_SetNoConnection();
        cm_Reset();
        g_opened = true;
    }
    if (!tt_Build(&g_town, 11))
        return false;
    // The fixed seed repeats the same draws for every fill, which keeps runs comparable.
    rnd_Seed(5);
    // The persons made by tt_Build count towards n; the loop adds only the difference.
    while (AnzahlSpieler < n) {
        const int art = rnd_Int(4) == 0 ? AI_NPC : DUMMY_NPC;
        uint16_t i = gm_NewSpieler(art, -1, -1, 5 + rnd_Int(60), nullptr, 0, 0, 2);
        if (i == GM_NO_SPIELER)
            return false;
        gm_AddObjekt(SpielerTab[i].id, PW_GELD, 100 + rnd_Int(5000));
    }
    for (int b = 0; b < 200; ++b) {
        const uint16_t owner = uint16_t(rnd_Int(n));
        // An unused slot is passed over, so 200 is an upper limit.
        if (SpielerTab[owner].index == GM_NO_SPIELER)
            continue;
        // The sum binds tighter than the choice: odd b gives a PW_G_HAUS, while b = 2, 4, 6 give
        // PW_G_TISCHLER plus 2, 1, 0.
        gm_NewGebaeude(b % 2 ? PW_G_HAUS : PW_G_TISCHLER + b % 3, owner);
    }
    for (int a = 0; a < GM_MAX_SPIELER; ++a)
        for (int b = 0; b < GM_MAX_SPIELER; ++b)
            SpielerBeziehung[a][b] = int8_t(rnd_Int(255) - 127);
    return true;
}

void BM_GetFavour(benchmark::State& state)
{
    if (!fill(GM_MAX_SPIELER - 8)) {
        state.SkipWithError(g_failure.c_str());
        return;
    }
    int a = 0, b = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(gm_GetFavour(a, b, 1));
        // The unequal strides change the pair in each pass: (0, 1), (7, 14), (14, 27). The modulo
        // keeps both below the number of persons.
        a = (a + 7) % AnzahlSpieler;
        b = (b + 13) % AnzahlSpieler;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetFavour);

void BM_GetPersonWealth(benchmark::State& state)
{
    if (!fill(GM_MAX_SPIELER - 8)) {
        state.SkipWithError(g_failure.c_str());
        return;
    }
    int a = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(gm_GetPersonWealth(a));
        a = (a + 1) % AnzahlSpieler;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetPersonWealth);

void BM_PopulationRound(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        const bool ok = fill(700);
        state.ResumeTiming();
        if (!ok) {
            state.SkipWithError(g_failure.c_str());
            return;
        }
        gm_BevoelkerungRunde();
        // A fixed number of send, receive and execute passes, which belong to the measured time.
        for (int i = 0; i < 64; ++i) {
            cm_Send();
            cm_Receive();
            cm_ExecCommand();
        }
    }
}
BENCHMARK(BM_PopulationRound)->Unit(benchmark::kMillisecond);

}  // namespace

OST_BENCH_MAIN();

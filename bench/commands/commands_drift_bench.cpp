// The relation drift (command 27, mode 4) over a full person table of 768: it runs on
// every machine inside one frame, so its time is reported against the 16 ms of a frame.
#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/support/bench_main.h"
#include "tests/support/command_layer.h"
#include "tests/support/proto_writer.h"
#include "tests/support/tiny_town.h"
#include "world/cm_exec.h"
#include "world/cm_person.h"
#include "world/cm_queue.h"
#include "world/exec/ex_catalog.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"

namespace {

// Times the relation drift twice: as a direct call of the command's execute function, and as a
// request through the queue. Both first fill the person table and the relation matrix to the same
// pattern, then drift the matrix again and again without refilling it, so each round starts from
// what the last one left. The direct case also keeps its slowest round.
constexpr double kFrameMs = 16.0;

bool fullTable()
{
    cmt_Open();
    static bool opened = tt_OpenModel(ProtoFiles::stocked());
    TinyTown town;
    if (!opened || !tt_Build(&town, 5))
        return false;
    // Creates persons until no slot is given any more.
    while (gm_NewSpieler(NPC, -1, -1, 30, nullptr, 0, 0, 0) != GM_NO_SPIELER) {
    }
    for (int i = 0; i < GM_MAX_SPIELER; i++)
        for (int j = 0; j < GM_MAX_SPIELER; j++)
            SpielerBeziehung[i][j] = int8_t((i * 7 + j * 13) % 255 - 127);
    // Creation may also have stopped for another reason, so every slot is checked.
    for (int i = 0; i < GM_MAX_SPIELER; i++)
        if (SpielerTab[i].index == GM_NO_SPIELER)
            return false;
    return true;
}

void BM_DriftCommand(benchmark::State& state)
{
    if (!fullTable()) {
        state.SkipWithError("no full person table");
        return;
    }
    cm_Command r = cmt_Record(CM_CHANGE_RELATION);
    cm_SetI32(&r, 28, 4);
    cm_SetI32(&r, 36, int32_t(state.range(0)));
    double worst = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        cm_ExChangeRelation(&r, nullptr);
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        // The library reports a mean, but one slow round is what would spoil a frame, so the
        // maximum is kept. A worst round of 4 ms gives a share of 0.25.
        worst = ms > worst ? ms : worst;
        benchmark::DoNotOptimize(SpielerBeziehung[1][2]);
    }
    state.counters["worst_ms"] = worst;
    state.counters["frame_ms"] = kFrameMs;
    state.counters["worst_of_frame"] = worst / kFrameMs;
    // Counts ordered pairs of different persons, 768 * 767 = 589056 per round.
    state.SetItemsProcessed(state.iterations() * int64_t(GM_MAX_SPIELER) * (GM_MAX_SPIELER - 1));
}
BENCHMARK(BM_DriftCommand)->Arg(0)->Arg(4)->Unit(benchmark::kMillisecond);

// The same through the command layer (put, loop-back, execution step).
void BM_DriftThroughQueue(benchmark::State& state)
{
    if (!fullTable()) {
        state.SkipWithError("no full person table");
        return;
    }
    // Each request is waited for before the next is put, so a round covers the full way of one
    // command.
    for (auto _ : state)
        if (cmt_Wait(cm_RequestChangeRelation(-1, -1, 0, 4)) != CM_SUCCESS)
            state.SkipWithError("the drift failed");
    state.counters["frame_ms"] = kFrameMs;
}
BENCHMARK(BM_DriftThroughQueue)->Unit(benchmark::kMillisecond);

}  // namespace

OST_BENCH_MAIN();

// Commands executed per second: loop-back (single player) and through TCP on
// the loopback address against the server stand-in.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/support/bench_main.h"
#include "tests/support/command_layer.h"
#include "tests/support/lockstep.h"
#include "tests/support/proto_writer.h"
#include "tests/support/tiny_town.h"
#include "world/cm_exec.h"
#include "world/cm_queue.h"
#include "world/gm_records.h"

namespace {

// Measures command throughput at three depths. Two benchmarks build a small town, prepare one
// batch of identical delta records for a person in it and run that batch over and over, first
// without a connection and then through a local server. The third plays whole games of eight
// machines, each fed by its own script, and takes record counts and seconds from the game results.
// The TCP case drops its connection and closes the server at the end, so that neither outlives it.
constexpr int kBatch = 512;

std::vector<cm_Command> batch(int32_t person)
{
    std::vector<cm_Command> s;
    for (int i = 0; i < kBatch; ++i) {
        // The fields from byte 16 on are packed without gaps: four bytes, three single bytes, two
        // bytes at 23 and four at 25. The offset of the member has to fit into 16 bits.
        cm_Command r = cmt_Record(CM_APPLY_DELTA);
        cm_SetI32(&r, 16, person);
        cm_SetU8(&r, 20, 1);
        cm_SetU8(&r, 21, 4);
        cm_SetU8(&r, 22, 1);
        cm_SetU16(&r, 23, static_cast<uint16_t>(offsetof(Spieler, wirtschaft)));
        cm_SetI32(&r, 25, 1);
        s.push_back(r);
    }
    return s;
}

int32_t openTown()
{
    cmt_Open();
    // Static, so the model is opened once per process and a failed attempt is not repeated. The
    // town itself is built anew on every call.
    static bool opened = tt_OpenModel(ProtoFiles::stocked());
    TinyTown town;
    if (!opened || !tt_Build(&town, 3))
        return -1;
    // Gives the person's id, not the table index; callers take a negative value as failure.
    return SpielerTab[town.spieler].id;
}

void BM_LoopBack(benchmark::State& state)
{
    int32_t person = openTown();
    if (person < 0) {
        state.SkipWithError("no model");
        return;
    }
    std::vector<cm_Command> s = batch(person);
    for (auto _ : state)
        if (lks_RunStream(s) != 0)
            state.SkipWithError("a command failed");
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_LoopBack)->Unit(benchmark::kMillisecond);

void BM_Tcp(benchmark::State& state)
{
    int32_t person = openTown();
    // The order counts: the town comes first, and the server must be open before the connection is
    // tried.
    if (person < 0 || !lks_ServerOpen() || !lks_Connect()) {
        state.SkipWithError("no connection");
        return;
    }
    std::vector<cm_Command> s = batch(person);
    for (auto _ : state)
        if (lks_RunStream(s) != 0)
            state.SkipWithError("a command failed");
    state.SetItemsProcessed(state.iterations() * kBatch);
    cm_SetNoConnection();
    lks_ServerClose();
}
BENCHMARK(BM_Tcp)->Unit(benchmark::kMillisecond);

// Eight machines, each its own process and connection, against the stand-in that
// executes every record first: records through the whole game per second (each one
// reaches all eight machines), digests after every time command included.
std::vector<cm_Command> eightScript(int k, const std::vector<int32_t>& players)
{
    std::vector<cm_Command> s;
    for (int i = 0; i < kBatch; ++i) {
        cm_Command r = cmt_Record(CM_APPLY_DELTA);
        // Machine k changes only its own player, so the list needs an entry for every machine.
        cm_SetI32(&r, 16, players[size_t(k)]);
        cm_SetU8(&r, 20, 1);
        cm_SetU8(&r, 21, 4);
        cm_SetU8(&r, 22, 1);
        cm_SetU16(&r, 23, static_cast<uint16_t>(offsetof(Spieler, wirtschaft)));
        cm_SetI32(&r, 25, 1);
        s.push_back(r);
    }
    return s;
}

void BM_EightMachines(benchmark::State& state)
{
    int64_t records = 0;
    double seconds = 0;
    for (auto _ : state) {
        LksGameOptions o;
        o.machines = 8;
        o.setup = lks_StockedTownSetup;
        o.script = eightScript;
        o.clockEvery = 256;
        o.pauseMicros = int(state.range(0));
        LksGameResult r = lks_PlayGame(o);
        // A game counts only if it finished and no machine diverged; the rate of a game that fell
        // apart would mean nothing.
        if (!r.finished || !r.divergence.empty()) {
            state.SkipWithError("the game did not end alike");
            break;
        }
        records += r.executed;
        seconds += r.seconds;
    }
    state.SetItemsProcessed(records);
    // Uses the seconds reported by the games instead of the benchmark's own time, and gives 0 when
    // no game was completed.
    state.counters["records_per_s"] = seconds > 0 ? double(records) / seconds : 0;
}
BENCHMARK(BM_EightMachines)->Arg(0)->Arg(150)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

OST_BENCH_MAIN();

// Save and load of a full model: 10 244 objects, 768 persons, the whole command layer
// (its section always holds every record), with stand-in owners of the foreign
// sections. Target: each under 0.5 s on one core.
#include <benchmark/benchmark.h>

#include <string>

#include "base/error.h"
#include "base/vfs.h"
#include "bench/support/bench_main.h"
#include "platform/paths.h"
#include "tests/support/proto_writer.h"
#include "tests/support/save_owners.h"
#include "tests/support/tiny_town.h"
#include "world/cm_queue.h"
#include "world/gm_gebaeude.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_spieler.h"
#include "world/save/ls_file.h"

namespace {

// Times ls_SaveGame and ls_LoadGame on a model whose object and person tables are both full.
// fillModel builds it once, on the first call of ready(), and writes a first save. Both benchmarks
// use that one file name, so saving overwrites the file that loading reads.
TinyTown g_town;
std::string g_failure = "model not built";

bool fillModel()
{
    const std::string dir = pw_TempFolder("save_bench");
    path_SetProgramDir(dir.c_str());
    err_Open([] {}, nullptr, nullptr, ERR_FILES);
    if (!tt_OpenModel(ProtoFiles::stocked()) || !tt_Build(&g_town, 7))
        return false;
    // The save module, the owners of its sections and the file system's root must be in place
    // before the save at the end of this function.
    ls_Open();
    svt_Install();
    vfs_init(dir.c_str(), VFS_MODE_UPPER);
    for (int i = 0; i < 60; i++)
        if (!gm_NewGebaeude(i % 2 ? PW_G_HAUS : PW_G_TISCHLER + i % 3, 0xFFFF))
            return false;
    // Stops early if a person can't be created; the count check below then rejects the model.
    while (AnzahlSpieler < GM_MAX_SPIELER)
        if (gm_NewSpieler(NPC, -1, -1, 30, nullptr, 17, 0, 2) == GM_NO_SPIELER)
            break;
    std::vector<int32_t> holders;
    for (int i = 0; i < GM_MAX_SPIELER; i++)
        if (SpielerTab[i].index != GM_NO_SPIELER)
            holders.push_back(SpielerTab[i].id);
    // Wood is dealt out to the persons in turn, in amounts of 1 to 7, until no object slot is
    // free.
    for (int n = 0; gm_FindFreeObjekt(); n++)
        if (!gm_NewObjekt(holders[size_t(n) % holders.size()], PW_HOLZ, 1 + n % 7))
            return false;
    if (AnzahlObjekte != GM_MAX_OBJEKTE || AnzahlSpieler != GM_MAX_SPIELER) {
        g_failure = "the model is not full";
        return false;
    }
    // Makes the file for the load benchmark, which can thus run alone when only it is chosen on
    // the command line.
    if (!ls_SaveGame("saves/bench.sav", "bench", LS_FLAG_RUNNING)) {
        g_failure = "the first save failed";
        return false;
    }
    return true;
}

bool ready()
{
    // The model is built at most once, and a failed build is not tried again.
    static bool ok = fillModel();
    return ok;
}

void BM_SaveFullModel(benchmark::State& state)
{
    if (!ready()) {
        state.SkipWithError(g_failure.c_str());
        return;
    }
    for (auto _ : state)
        if (!ls_SaveGame("saves/bench.sav", "bench", LS_FLAG_RUNNING))
            state.SkipWithError("save failed");
}
BENCHMARK(BM_SaveFullModel)->Unit(benchmark::kMillisecond);

void BM_LoadFullModel(benchmark::State& state)
{
    if (!ready()) {
        state.SkipWithError(g_failure.c_str());
        return;
    }
    for (auto _ : state)
        if (!ls_LoadGame("saves/bench.sav", 1))
            state.SkipWithError("load failed");
}
BENCHMARK(BM_LoadFullModel)->Unit(benchmark::kMillisecond);

}  // namespace

OST_BENCH_MAIN();

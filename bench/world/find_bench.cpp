// Object queries by filter pairs over a full table of 10 244 objects.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/error.h"
#include "bench/support/bench_main.h"
#include "platform/paths.h"
#include "tests/support/proto_writer.h"
#include "tests/support/tiny_town.h"
#include "world/gm_gebaeude.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_spieler.h"

namespace {

// Times object searches over a full object table: by prototype, kind, id and owner, through each
// building's tree, and by gm_FindById. The first benchmark to call ready() builds the model, and
// the later ones search the same one. The build passes only if the table is full and the error log
// has not grown meanwhile; otherwise g_failure tells why the benchmarks are skipped.
TinyTown g_town;
std::vector<GebaeudeInst*> g_buildings;
// Id of the object created last, looked up both by the table search and by gm_FindById so that the
// two can be compared.
int32_t g_lastId = -1;
// Stands for every failure that leaves no text in the log; fillTable replaces it when there is
// some.
std::string g_failure = "model not built";

// The tiny town, 100 more homes and workshops, then goods in every storage and in the
// persons' lists until the table is full.
bool fillModel()
{
    if (!tt_OpenModel(ProtoFiles::stocked()) || !tt_Build(&g_town, 7))
        return false;
    for (int i = 0; i < 100; i++) {
        uint16_t owner = gm_NewSpieler(NPC, -1, -1, 30, nullptr, 17, 0, 2);
        GebaeudeInst* g = gm_NewGebaeude(i % 2 ? PW_G_HAUS : PW_G_TISCHLER + i % 3, owner);
        if (!g)
            return false;
    }
    std::vector<int32_t> holders;
    for (int i = 0; i < GM_MAX_GEBAEUDE; i++) {
        GebaeudeInst* g = &lpGebaeudeINST[i];
        // An entry without a prototype is a free slot.
        if (!g->prot)
            continue;
        g_buildings.push_back(g);
        if (ObjektInst* lager = gm_FindInBaum(gm_FirstObjekt(g), PW_LAGER))
            holders.push_back(lager->id);
    }
    // Persons hold goods directly under their own id, next to the storages collected above.
    for (int i = 0; i < GM_MAX_SPIELER; i++)
        if (SpielerTab[i].index != 0xFFFF)
            holders.push_back(SpielerTab[i].id);
    const int goods[] = {PW_HOLZ, PW_BRETT, PW_KORN, PW_STEIN, PW_TISCH};
    for (int n = 0; gm_FindFreeObjekt(); n++) {
        // Holders, goods and amounts each go round on their own: n = 6 gives the seventh holder
        // PW_BRETT with amount 7. The list of holders must not be empty, as its size is the
        // divisor.
        ObjektInst* o = gm_NewObjekt(holders[n % holders.size()], goods[n % 5], 1 + n % 7);
        if (!o)
            return false;
        g_lastId = o->id;
    }
    // Running out of free slots is not enough; the object counter must agree.
    return AnzahlObjekte == GM_MAX_OBJEKTE;
}

// Builds the model with the error handler writing into a folder of its own: a model
// that reports anything while it is built is not the one the figures name.
bool fillTable()
{
    const std::string dir = pw_TempFolder("find_bench");
    path_SetProgramDir(dir.c_str());
    err_Open([] {}, nullptr, nullptr, ERR_FILES);
    const std::string path = dir + "_error.log";
    std::streamoff opened = 0;   // behind the header the handler writes at its start
    {
        // Opened at its end, so the position is the file's size. The block closes it before the
        // model is built, and without a file the offset stays 0.
        std::ifstream log(path, std::ios::binary | std::ios::ate);
        if (log) opened = log.tellg();
    }
    const bool built = fillModel();
    std::ifstream log(path, std::ios::binary);
    log.seekg(opened);
    std::stringstream text;
    text << log.rdbuf();
    // Any text behind the header rejects the model, even when fillModel succeeded.
    if (!text.str().empty()) {
        g_failure = "the model reported: " + text.str();
        return false;
    }
    return built;
}

bool ready()
{
    // Runs the build once; its result, good or bad, holds for all benchmarks of the process.
    static bool ok = fillTable();
    return ok;
}

// Counts the first hit and all that follow; null gives 0. gm_FindNextObjekt takes no argument and
// continues the search begun last, so no other search may start while this loop runs.
int countAll(ObjektInst* o)
{
    int n = 0;
    for (; o; o = gm_FindNextObjekt())
        n++;
    return n;
}

void BM_TableByPrototype(benchmark::State& state)
{
    if (!ready()) {
        state.SkipWithError(g_failure.c_str());
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(countAll(gm_FindObjekt(nullptr, 2, GM_FIND_TABLE, GM_FIND_PROT, PW_HOLZ)));
}
BENCHMARK(BM_TableByPrototype);

void BM_TableByKind(benchmark::State& state)
{
    if (!ready()) {
        state.SkipWithError(g_failure.c_str());
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(countAll(gm_FindObjekt(nullptr, 2, GM_FIND_TABLE, GM_FIND_ART, 1)));
}
BENCHMARK(BM_TableByKind);

void BM_TableByIdentifierLastSlot(benchmark::State& state)
{
    if (!ready()) {
        state.SkipWithError(g_failure.c_str());
        return;
    }
    // Takes the first hit only, without countAll, as one id is looked for.
    for (auto _ : state)
        benchmark::DoNotOptimize(gm_FindObjekt(nullptr, 2, GM_FIND_TABLE, GM_FIND_ID, g_lastId));
}
BENCHMARK(BM_TableByIdentifierLastSlot);

void BM_TableByOwnerAndPrototype(benchmark::State& state)
{
    if (!ready()) {
        state.SkipWithError(g_failure.c_str());
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(countAll(
            gm_FindObjekt(nullptr, 3, GM_FIND_TABLE, GM_FIND_PROT, PW_BRETT, GM_FIND_OWNER, g_town.spieler)));
}
BENCHMARK(BM_TableByOwnerAndPrototype);

void BM_RecursiveEveryBuildingTree(benchmark::State& state)
{
    if (!ready()) {
        state.SkipWithError(g_failure.c_str());
        return;
    }
    for (auto _ : state) {
        int n = 0;
        // Each building gets a search of its own from its first object, and the hits are added up
        // so that none of the searches can be dropped.
        for (GebaeudeInst* g : g_buildings)
            n += countAll(gm_FindObjekt(gm_FirstObjekt(g), 3, GM_FIND_RECURSIVE, GM_FIND_PROT, PW_STEIN, 5));
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_RecursiveEveryBuildingTree);

void BM_FindById(benchmark::State& state)
{
    if (!ready()) {
        state.SkipWithError(g_failure.c_str());
        return;
    }
    ObjektInst* o = nullptr;
    for (auto _ : state)
        benchmark::DoNotOptimize(gm_FindById(nullptr, &o, nullptr, g_lastId));
}
BENCHMARK(BM_FindById);

} // namespace

OST_BENCH_MAIN();

// Walking a large scene tree with a type mask, and rebuilding the world matrices of moved objects.
#include <benchmark/benchmark.h>

#include <vector>

#include "base/memory.h"
#include "bench/support/bench_main.h"
#include "tests/support/d3_settings.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_view.h"

namespace {

// Times two operations on large generated scenes: a filtered walk over the object tree, and the
// matrix rebuild after objects have moved. Each benchmark starts the memory manager and the
// engine, builds its scene before the timed loop and shuts both down afterwards in reverse order.
void startEngine()
{
    m_Init(400000);
    D3Settings s = d3set_Screen(640, 480, 64, 8);
    d3_Init(&s, nullptr, nullptr);
    d3_CreateCameras();
}

void stopEngine()
{
    d3_Exit();
    m_Shutdown();
}

// Adds one per call to the int behind user. It does not look at the object's type, so the total
// counts meshes only because the walk filters by mask.
int8_t countMesh(D3SceneObject*, void* user)
{
    ++*static_cast<int*>(user);
    return 1;
}

// 1000 group nodes at root level, each with 99 children: meshes, lights and groups.
void BM_WalkWithTypeMask(benchmark::State& state)
{
    startEngine();
    const int roots = 1000, children = 99;
    for (int r = 0; r < roots; r++) {
        D3SceneObject* g = d3_SpawnObject(D3_GROUP, "group");
        d3_LinkObject(g);
        // Of c = 0 to 98, 33 children each become meshes, type 5 objects and groups, so the 100000
        // objects include 33000 meshes.
        for (int c = 0; c < children; c++) {
            int type = c % 3 == 0 ? D3_MESH : c % 3 == 1 ? 5 : D3_GROUP;
            d3_AttachObject(g, d3_SpawnObject(type, "lamp"));
        }
    }
    int meshes = 0;
    for (auto _ : state) {
        // Reset for each walk, so the reported counter is one walk's result and not a sum over
        // iterations.
        meshes = 0;
        d3_ForEachObject(nullptr, nullptr, D3M_MESH, countMesh, &meshes);
        benchmark::DoNotOptimize(meshes);
    }
    state.counters["objects"] = roots * (children + 1);
    state.counters["meshes"] = meshes;
    stopEngine();
}
BENCHMARK(BM_WalkWithTypeMask)->Unit(benchmark::kMicrosecond);

// 100 groups with 100 mesh children each; every child moves, then its matrices are rebuilt.
void BM_RebuildMovedMatrices(benchmark::State& state)
{
    startEngine();
    std::vector<D3SceneObject*> moved;
    for (int r = 0; r < 100; r++) {
        D3SceneObject* g = d3_SpawnObject(D3_GROUP, "group");
        d3_LinkObject(g);
        d3_SetPosition3f(g, float(r * 10), 0, 0);
        d3_SetRotation3f(g, 0, float(r) * 0.1f, 0);
        for (int c = 0; c < 100; c++) {
            D3SceneObject* m = d3_SpawnObject(D3_MESH, "house");
            d3_AttachObject(g, m);
            // The loop below reads the result through m->draw, so the draw data has to exist
            // first.
            d3_AddObjectDrawData(m);
            moved.push_back(m);
        }
    }
    float step = 0;
    for (auto _ : state) {
        step += 1.0f;
        // x follows step, so the children get a new position each iteration, while z is spread
        // over 0 to 96. The parent groups stay where they are.
        for (D3SceneObject* m : moved) d3_SetPosition3f(m, step, 0, float(m->serial % 97));
        for (D3SceneObject* m : moved) d3_UpdateObjectMatrix(m, d3_ActiveCamera, 0);
        benchmark::DoNotOptimize(moved.back()->draw->relative);
    }
    state.counters["objects"] = double(moved.size());
    stopEngine();
}
BENCHMARK(BM_RebuildMovedMatrices)->Unit(benchmark::kMicrosecond);

}  // namespace

OST_BENCH_MAIN();

// Picking over 5 000 objects and one animation pass over 2 000 key-framed
// objects, on the engine with a recording device.
#include <benchmark/benchmark.h>

#include "base/error.h"
#include "base/memory.h"
#include "bench/support/bench_main.h"
#include "tests/d3frame/frame_scene.h"
#include "tests/support/d3_settings.h"
#include "units/d3/d3_animstream.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_objanim.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_pick.h"
#include "units/d3/d3_view.h"

namespace {

// Brings the engine up on a recording device for the length of one benchmark, and takes it down
// when the object leaves scope. The device is opened before the engine starts and closed after the
// engine exits, with the memory manager outermost. Both benchmarks declare it first, build their
// scene on top and time only the picks or the animation pass.
struct Engine {
    Engine()
    {
        m_Init(48000);
        frame_OpenDevice(640, 480, false);
        D3Settings s = d3set_Windowed(640, 480, 256, 1);
        d3_Init(&s, nullptr, nullptr);
        d3_CreateCameras();
    }
    ~Engine()
    {
        frame_ReleaseMeshes();
        d3_Exit();
        frame_CloseDevice();
        m_Shutdown();
    }
};

void BM_PickObject(benchmark::State& state)
{
    Engine engine;
    D3TextureEntry* grey = frame_Texture("*grey", 0xff808080u, 0xff);
    const FrameBox box = {{-5, -5, -5}, {5, 5, 5}, 0};
    frame_BoxMesh("cube", &box, 1, &grey, 1);
    const char* levels[] = {"cube"};
    const int count = int(state.range(0));
    D3SceneObject* group = d3_SpawnObject(D3_GROUP, "points");
    d3_LinkObject(group);
    // Odd i become meshes at z = 900 and even i points at z = 800, in rows of 100 with a spacing
    // of 12. For 5000 objects, i = 4999 is a mesh in column 99, row 49, at x = 588, y = 288.
    for (int i = 0; i < count; i++) {
        D3SceneObject* o = (i & 1) ? frame_Mesh("m", levels, 1, {float(i % 100) * 12 - 600, float(i / 100) * 12 - 300, 900})
                                   : d3_SpawnObject(D3_POINT, "p");
        if (!(i & 1)) {
            // The points are given no mesh, so their radius is set by hand.
            o->radius = 4;
            d3_SetPosition3f(o, float(i % 100) * 12 - 600, float(i / 100) * 12 - 300, 800);
            d3_AttachObject(group, o);
        }
    }
    // One frame is drawn once the scene is complete; the timed picks draw none.
    d3_DrawFrame(0);
    int x = 0;
    for (auto _ : state) {
        // The pick moves along one screen row between x = 200 and 455. Since 7 and 256 share no
        // factor, all 256 columns are visited before one repeats.
        benchmark::DoNotOptimize(d3_PickObject(200 + (x & 255), 240, D3M_POINT | D3M_MESH, 0));
        x += 7;
    }
}
BENCHMARK(BM_PickObject)->Arg(5000)->Unit(benchmark::kMicrosecond);

void BM_KeyFramePass(benchmark::State& state)
{
    Engine engine;
    const int count = int(state.range(0));
    D3ObjKey keys[4] = {};
    // The four keys step x through 0, 10, 20 and 30, alternate y between 0 and 1, and turn by 0.5
    // per key.
    for (int k = 0; k < 4; k++) {
        keys[k].duration = 5;
        keys[k].position = {float(k) * 10, float(k & 1), 0};
        keys[k].rotation = {0, float(k) * 0.5f, 0};
    }
    for (int i = 0; i < count; i++) {
        D3SceneObject* o = d3_SpawnObject(D3_MESH, "prop");
        d3_LinkObject(o);
        // The objects share one key set; odd ones also get the ping-pong flag, so both modes are
        // in the pass.
        d3_CreateObjAnim(o, D3AF_EASE | (i & 1 ? D3AF_PINGPONG : 0), 0, D3OS_ACTIVE, 4, keys);
    }
    uint32_t tick = 1;
    for (auto _ : state) {
        tick += 3;
        // The lambda captures nothing, so it can serve as a plain callback; the tick reaches it
        // through the user pointer.
        d3_ForEachObject(nullptr, nullptr, D3M_MESH, [](D3SceneObject* o, void* t) -> int8_t {
            return d3_AnimateObject(o, *static_cast<uint32_t*>(t));
        }, &tick);
    }
}
BENCHMARK(BM_KeyFramePass)->Arg(2000)->Unit(benchmark::kMicrosecond);

}  // namespace

OST_BENCH_MAIN();

// Floors of 256 x 256: d3fl_Update with the tile building, one frame drawing
// the floor, and a 128 grid super map built over it with 1000 meshes.
// Headless: a recording device, or with --gl the GL device under
// SDL_VIDEODRIVER=offscreen.
#include <benchmark/benchmark.h>

#include <cstring>

#include "base/display.h"
#include "base/error.h"
#include "base/memory.h"
#include "bench/support/bench_main.h"
#include "tests/d3frame/frame_scene.h"
#include "tests/support/d3_settings.h"
#include "tests/support/floor_writer.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_floor.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_supermap.h"
#include "units/d3/d3_transform.h"
#include "units/d3/d3_view.h"

namespace {

// Times three stages of floor work on the same generated terrain: updating the floor, rendering it
// under a turning camera, and building a super map from it and a set of meshes. main sets this
// flag before the benchmarks run, because the engine fixture reads it when opening the device.
// Each benchmark creates its own fixture, so no floor or scene carries over from one to the next.
bool useGl;

// Owns the terrain and the running engine. The floor description points into the vectors of maps;
// as a member, maps is built before the constructor body and destroyed after the destructor body,
// so that memory outlasts the engine's shutdown.
struct Engine {
    FloorMaps maps = flw_Terrain(256);
    D3Floor* floor = nullptr;

    Engine()
    {
        m_Init(400000);
        frame_OpenDevice(640, 480, useGl);
        D3Settings s = d3set_Screen(640, 480, 64, 1);
        d3_Init(&s, nullptr, nullptr);
        d3_CreateCameras();
        D3FloorDesc d;
        std::memset(&d, 0, sizeof d);
        d.cellSize = 10.0f;
        d.heightScale = 1.0f;
        d.size = maps.n;
        d.heights = maps.heights.data();
        d.texture = maps.texture.data();
        floor = d3fl_Load(&d);
        // Three textured layers, so that the base choice has sets to weigh.
        const uint32_t colours[3] = {0xffc03020u, 0xff30b040u, 0xff806020u};
        // The loop also tests floor, so a failed load does not lead to a write through null.
        for (int l = 0; l < 3 && floor; l++) floor->layerTextures[l] = frame_Texture("*layer", colours[l], 0xff);
        frame_Light("pSun", {255, 255, 255}, 100.0f, 0, 0, {0, 0, 0});
        // The floor is updated once here, after its layers and the light are set, so the other two
        // benchmarks start from an updated floor.
        if (floor) d3fl_Update(floor);
        d3_Work.floor = floor;
    }
    ~Engine()
    {
        frame_ReleaseMeshes();
        d3_Exit();
        frame_CloseDevice();
        m_Shutdown();
    }
};

void BM_FloorUpdate(benchmark::State& state)
{
    Engine e;
    for (auto _ : state) d3fl_Update(e.floor);
    state.counters["vertices"] = 256 * 256;
}
BENCHMARK(BM_FloorUpdate)->Unit(benchmark::kMillisecond);

void BM_FloorFrame(benchmark::State& state)
{
    Engine e;
    d3_SetPosition3f(d3_ActiveCamera, 0, 300, -600);
    float turn = 0.0f;
    int visible = 0;
    for (auto _ : state) {
        turn += 0.01f;
        d3_SetRotation3f(d3_ActiveCamera, -0.4f, turn, 0);
        d3_Render();
        d3d_Device->Present(nullptr, nullptr, nullptr, nullptr);
        d3d_Device->FinishFrame();   // the frame drawn, not queued
        // Adds up over all frames the tiles whose drawStep is 1; the counter below divides by the
        // iterations to give an average per frame.
        for (const D3FloorTile& t : e.floor->tiles) visible += t.drawStep == 1;
    }
    state.counters["tiles"] = benchmark::Counter(double(visible) / double(state.iterations()));
}
BENCHMARK(BM_FloorFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SuperMapBuild(benchmark::State& state)
{
    Engine e;
    D3TextureEntry* t = frame_Texture("*house", 0xffa08060u, 0xff);
    const FrameBox box = {{-12, 0, -12}, {12, 30, 12}, 0};
    frame_BoxMesh("house", &box, 1, &t, 1);
    const char* levels[] = {"house"};
    // 25 rows of 40 columns make 1000 houses, 60 units apart, with x from -1200 to 1140 and z from
    // -720 to 720.
    for (int row = 0; row < 25; row++)
        for (int col = 0; col < 40; col++) {
            D3SceneObject* o = frame_Mesh("house", levels, 1, {float(col - 20) * 60.0f, 64, float(row - 12) * 60.0f});
            // Splits the houses between two flag bits along diagonals: 334 have row + col
            // divisible by 3 and get 0x04, the other 666 get 0x08.
            o->flagsC |= uint8_t((row + col) % 3 == 0 ? 0x04 : 0x08);
        }
    D3SuperMap* map = d3sm_Create(nullptr, 128, 2);
    // The same map is rebuilt each time, so creating and destroying it stays out of the timing.
    for (auto _ : state) benchmark::DoNotOptimize(d3sm_Build(map, e.floor));
    state.counters["meshes"] = 1000;
    // The map has to go while the engine still runs; e is destroyed only when the function
    // returns.
    d3sm_Destroy(map);
}
BENCHMARK(BM_SuperMapBuild)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    bench_Start(argv[0]);
    for (int i = 1; i < argc; i++)
        if (std::strcmp(argv[i], "--gl") == 0) useGl = true;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return bench_End(0);
}
